/*
 * Carries out a sound command: a packed control word picks the operation, the kind of sound and
 * the form in which the sound is named. The form first yields an id, registering a named file on
 * the way, and certain negative ids end the command before the operation reaches the sound
 * manager. Every path returns true.
 */
#include "EventInterpreter.h"
#include "EventMapAccess.h"
#include "game/display/TextEscape.h"
#include "game/display/SoundManager.h"

namespace {

enum SoundOperation { Play = 0, Preload = 1, ReleaseOne = 2, ReleaseIdle = 3 };
enum SoundForm { IdInControl = 0, IdFromArgument = 1, FileName = 2 };

}  // namespace

bool EventInterpreter::SoundCommand() {
  const EventCommand& c = *currentCommand;
  const size_t count = c.intArguments.size();
  // Shorter commands are allowed: an absent argument reads as 0 before it is resolved.
  auto raw = [&c, count](size_t k) { return k < count ? c.intArguments[k] : 0; };
  auto arg = [this, &raw](size_t k) { return static_cast<int32_t>(ResolveIntArgument(raw(k))); };
  // The word is taken apart unsigned, so 0x01000010 gives operation 0, kind 1 and form 1.
  const auto control = static_cast<uint32_t>(raw(1));
  const int32_t operation = control & 0xF;
  const int32_t kind = (control >> 4) & 0xF;
  const int32_t form = (control >> 24) & 0xF;

  int32_t id = form == IdInControl ? static_cast<int32_t>((control >> 8) & 0xFFFF) : -1;
  if (form == IdFromArgument) {
    id = arg(3);
    // -1 is a variable's way of naming no sound: either release of it releases nothing.
    if ((operation == ReleaseOne || operation == ReleaseIdle) && id == -1) return true;
  }
  const int32_t start = count >= 5 ? arg(4) : 0;
  SoundManager& sound = TheSoundManager;
  if (form == FileName) {
    const std::string text = c.textArguments.empty() ? std::string() : c.textArguments[0];
    const std::string name =
        ControlCodesToEscapes(ExpandTextEscapes(text, eventId, commonEventId, EventMap().CurrentMapId(), TextEscapeForm::FileName));
    auto rate = [&arg](size_t k) {
      const int32_t percent = arg(k);
      return percent == 0 ? 100 : percent;
    };
    // Argument 7 goes into the registration for other kinds; for kind 2 it is handed over when
    // playing instead.
    const int32_t fade = kind == 2 ? 0 : arg(7);
    id = sound.RegisterSoundFile(kind, arg(2), fade, rate(5), rate(6), start, name);
    if (id == -10) return true;
  }
  // An id of -2 still reaches ReleaseOne, but no other operation.
  if (id == -2 && operation != ReleaseOne) return true;
  switch (operation) {
    case Play: sound.PlayGameSound(kind, id, arg(2), start, kind == 2 && count >= 8 ? arg(7) : 0); break;
    case Preload: sound.LoadSoundFile(kind, id); break;
    case ReleaseOne: sound.ReleaseSoundEntry(kind, id); break;
    case ReleaseIdle: sound.ReleaseSoundHandles(false); break;
    default: break;
  }
  return true;
}
