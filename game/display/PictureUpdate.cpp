/*
 * Advances the live pictures by one frame and carries out erasing. UpdateAllPictures calls
 * UpdatePicture on the list, which replays queued commands that are due, moves the typing on,
 * steps effects and movie, and counts down the move or fade. An erased picture is only marked; the
 * list drops it once its queue is empty, then is reindexed. Queued entries keep the remaining
 * delay at index 0, the kind at 1 and the arguments after that, with their texts at the same index
 * of a parallel vector.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Picture.h"
#include "PictureEnvironment.h"
#include "PictureImage.h"
#include "PictureMath.h"
#include "PictureMovie.h"
#include "game/data/SystemState.h"

namespace {

// Arguments beyond the end of a short command read as 0.
int32_t Value(const std::vector<int32_t>& c, size_t k) { return k < c.size() ? c[k] : 0; }

// Runs one queued command with delay 0.
void Replay(Picture& p, const std::vector<int32_t>& c, const std::string& text) {
  auto v = [&c](size_t k) { return Value(c, k); };
  // The kinds and the argument order must match what the queueing functions store. The delay is
  // passed as 0 so that the command acts now and is not queued again.
  switch (v(1)) {
    case 0:
    case 4:
      SetupPicture(p, v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12), v(13), v(14), 0, v(15),
                   v(1), text);
      break;
    case 1:
      SetupStringPicture(p, v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12), 0, v(13), text);
      break;
    case 2: MovePicture(p, v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), 0, v(12)); break;
    case 3: ErasePicture(p, v(2), 0, v(3)); break;
    case 5:
      SetupPictureExtended(p, v(2), v(3), {v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)}, v(12), v(13), v(14),
                           v(15), v(16), v(17), v(18), v(19), v(20), 0, v(21), text);
      break;
    case 6:
      MovePictureExtended(p, {v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9)}, v(10), v(11), v(12), v(13), v(14),
                          v(15), v(16), v(17), 0, v(18));
      break;
    default: break;
  }
}

// Turns a percentage into the library's 0 to 10000 volume along a cubic curve: 100 gives 10000, 50
// gives 10000 - 125000 / 100 = 8750, and 0 gives 0.
int MovieVolumeOf(int32_t percent) {
  const double v = 100 - percent;
  return 10000 - static_cast<int>(v * v * v) / 100;
}

void StepAnimation(Picture& p) {
  // Acts only in the frame where the counter reaches 0; the cases below reload it from the
  // interval.
  if (--p.animCounter != 0) return;
  const int32_t span = p.animLast - p.animFirst;
  // The direction of the run as -1, 0 or 1. The max keeps a run with equal ends from dividing by
  // zero.
  const int32_t step = span / std::max(std::abs(span), 1);
  switch (p.animMode) {
    case 0:
      if (p.animPattern == p.animLast) {
        // The single run is over: with an interval of 0, StepEffects no longer calls this.
        p.animInterval = 0;
      } else {
        p.animCounter = p.animInterval;
        p.animPattern += step;
        p.pattern = p.animPattern;
      }
      break;
    case 1:
      p.animCounter = p.animInterval;
      p.animPattern = p.animPattern == p.animLast ? p.animFirst : p.animPattern + step;
      break;
    case 2:
      p.animCounter = p.animInterval;
      if (p.animPattern != p.animLast) {
        p.animPattern += step;
      } else {
        // Mode -2 is the way back of mode 2. The ends are not repeated: from 0 to 2 the patterns
        // go 0, 1, 2, 1, 0, 1.
        p.animMode = -2;
        p.animPattern -= step;
      }
      break;
    case -2:
      p.animCounter = p.animInterval;
      if (p.animPattern == p.animFirst) {
        p.animMode = 2;
        p.animPattern += step;
      } else {
        p.animPattern -= step;
      }
      break;
    default: break;
  }
}

void StepEffects(Picture& p) {
  for (int32_t* left : {&p.flashLeft, &p.blinkCounter, &p.tintLeft, &p.offsetLeft})
    if (*left > 0) --*left;
  if (p.shakeSwings > 0 && --p.shakeCounter < 1) {
    // Counts from 100000 up do not run out: 100000 becomes 100001, the next swing brings it back
    // to 100000, and so on, while the parity still alternates.
    if (p.shakeSwings >= 100000 && p.shakeSwings % 2 == 0) p.shakeSwings += 2;
    --p.shakeSwings;
    p.shakeCounter = 2 * p.shakeHalfPeriod;
  }
  // When a transition ends, its start value takes over the target, so that the next one begins
  // from there. The pivot, scale and offset transitions below do the same.
  if (p.pointZoomLeft > 0 && --p.pointZoomLeft == 0) p.fromPointZoom = p.pointZoom;
  if (const int32_t f = p.pulseFrames; f > 0) {
    if (p.pulseMode == 0) p.pulseCounter = (p.pulseCounter + 1) % (2 * f);
    else if (p.pulseMode == 1) p.pulseCounter = (p.pulseCounter + 1) % f;
  }
  if (const int32_t H = p.pulseZoomHalfPeriod; H > 0)
    if (--p.pulseZoomCounter <= -p.pulseZoomPause) p.pulseZoomCounter = 2 * H;
  if (p.animInterval >= 1) StepAnimation(p);
  // The flags are stored only when they change: most pictures run no effect, and a frame over
  // thousands of them should leave their records clean.
  uint8_t pivot = 1, scale = 1, offsets = 1;
  // A flag is cleared only when its transition is over and its values are neutral: 0 for the pivot
  // and offsets, 100 for the scale.
  if (p.pivotLeft < 1) {
    if (p.pivotX == 0 && p.pivotY == 0) pivot = 0;
  } else if (--p.pivotLeft < 1) {
    p.fromPivotX = p.pivotX;
    p.fromPivotY = p.pivotY;
  }
  if (p.scaleLeft < 1) {
    if (p.scaleX == 100 && p.scaleY == 100) scale = 0;
  } else if (--p.scaleLeft < 1) {
    p.fromScaleX = p.scaleX;
    p.fromScaleY = p.scaleY;
  }
  if (p.angleOffsetLeft > 0 && --p.angleOffsetLeft < 1) p.fromAngleOffset = p.angleOffset;
  if (p.opacityOffsetLeft > 0 && --p.opacityOffsetLeft < 1) p.fromOpacityOffset = p.opacityOffset;
  if (p.angleOffsetLeft == 0 && p.opacityOffsetLeft == 0 && p.angleOffset == 0 && p.opacityOffset == 0) offsets = 0;
  if (p.pivotActive != pivot) p.pivotActive = pivot;
  if (p.scaleActive != scale) p.scaleActive = scale;
  if (p.offsetsActive != offsets) p.offsetsActive = offsets;
}

void StepMovie(Picture& p) {
  // A requested resync puts the stored position, speed, volume and play state back on the handle,
  // once.
  if (p.movieResync == 1) {
    p.movieResync = 0;
    Gfx_GraphMovieSeek(p.graphHandle, p.moviePosition);
    Gfx_GraphMovieSetRate(p.graphHandle, p.movieSpeed * 0.01);
    Gfx_GraphMovieSetVolume(MovieVolumeOf(p.movieVolume * LiveSystemState().bgmMasterVolume / 100), p.graphHandle);
    if (p.moviePlaying == 1) Gfx_GraphMoviePlay(p.graphHandle, 1, 0);
    else Gfx_GraphMoviePause(p.graphHandle, 0);
  }
  if (p.isMovie != 1) return;
  const int32_t wasPlaying = p.moviePlaying;
  p.moviePosition = Gfx_GraphMovieTell(p.graphHandle);
  p.moviePlaying = VaDed::Gfx_GraphMovieIsPlaying(p.graphHandle);
  // Only a change from playing to stopped counts as the end of the movie, so one that was already
  // stopped in the last frame is not restarted by the loop setting.
  if (p.movieLoop == 1 && wasPlaying == 1 && p.moviePlaying == 0) {
    Gfx_GraphMovieSeek(p.graphHandle, 0);
    p.moviePosition = 0;
    Gfx_GraphMoviePlay(p.graphHandle, 1, 0);
    p.moviePlaying = 1;
  }
}

}  // namespace

void UpdatePicture(Picture& p) {
  const int32_t d = PictureFrameDivider();
  for (size_t i = 0; i < p.delayedCommands.size();) {
    // An entry runs in the update after its delay has been used up: with a divider of 1, a delay
    // of 3 is counted down in three updates and runs in the fourth.
    if (p.delayedCommands[i].empty() || p.delayedCommands[i][0] < 1) {
      // Copies, because the replay works on the picture that owns the queue.
      const std::vector<int32_t> command = p.delayedCommands[i];
      const std::vector<std::string> texts = i < p.delayedTexts.size() ? p.delayedTexts[i] : std::vector<std::string>();
      // The replay may queue nothing (delay 0), so entry i is still this command afterwards.
      Replay(p, command, texts.empty() ? std::string() : texts[0]);
      if (texts.size() >= 2) WritePictureWatchLine(texts[1]);
      p.delayedCommands.erase(p.delayedCommands.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < p.delayedTexts.size()) p.delayedTexts.erase(p.delayedTexts.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      p.delayedCommands[i][0] -= d;
      ++i;
    }
  }
  if (p.isString) {
    TextRecord& t = p.text;
    t.previousProgress = t.typingProgress;
    // At speed 240 and a divider of 1 this adds 8 units a frame, which is four multi-byte
    // characters. The wait is tested before it is counted down, so the frame that ends it types
    // nothing.
    if (!t.paused && t.waitFrames < 1) t.typingProgress = std::min(50000000.0, d * t.typingSpeed / 30 + t.typingProgress);
    if (t.waitFrames > 0) t.waitFrames -= d;
    if (t.decideClearsPause && ThePictureEnvironment.decidePressed) t.paused = 0;
  }
  StepEffects(p);
  StepMovie(p);
  const int32_t left = p.framesLeft - d;
  if (!p.fadingOut) {
    // Without a fade the count rests at -1, and an unchanged value is not written again.
    if (p.framesLeft != std::max(left, -1)) p.framesLeft = std::max(left, -1);
  } else {
    p.framesLeft = left;
    if (left < 1) Picture_FinishErase(p);
  }
}

void UpdateAllPictures() {
  std::vector<Picture>& list = LivePictures.pictures;
  // An erased picture with commands still waiting must stay, since one of them may show it again.
  auto removable = [](const Picture& p) { return p.erased && p.delayedCommands.empty(); };
  size_t runStart = 0, runLength = 0;
  for (size_t p = 0; p < list.size(); ++p) {
    UpdatePicture(list[p]);
    if (removable(list[p])) {
      if (runLength == 0) runStart = p;
      ++runLength;
      continue;
    }
    if (runLength > 0) {
      // Neighbouring removable pictures go in one erase, which moves the rest of the list once per
      // run instead of once per picture.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart),
                 list.begin() + static_cast<std::ptrdiff_t>(runStart + runLength));
      // The picture that ended the run now sits at runStart and was updated already.
      p = runStart;
      runLength = 0;
    }
  }
  // A run that reaches the end of the list has no kept picture after it to trigger the erase
  // above.
  if (runLength > 0)
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(runStart),
               list.begin() + static_cast<std::ptrdiff_t>(runStart + runLength));
  PictureList_Reindex(LivePictures);
  PrunePictureNameCache();
}

void ErasePicture(Picture& p, int32_t frames, int32_t delay, int32_t colour) {
  if (delay >= 1) {
    std::vector<std::string> texts{std::string()};
    if (PictureWatchActive()) texts.push_back(LogPictureWatch(p, 2));
    // The layout Replay reads for kind 3: frames at index 2, colour at 3. The watch line is
    // composed now and written when the entry runs.
    p.delayedCommands.push_back({delay, 3, frames, colour});
    p.delayedTexts.push_back(std::move(texts));
    return;
  }
  // A second erase during a fade is ignored, so it cannot restart the fade.
  if (p.fadingOut) return;
  p.framesLeft = p.moveFrames = frames;
  p.fromColorR = p.colorR;
  p.fromColorG = p.colorG;
  p.fromColorB = p.colorB;
  if ((colour & PictureKeepColour) == 0) {
    p.colorR = PictureColourChannel(colour, 16);
    p.colorG = PictureColourChannel(colour, 8);
    p.colorB = PictureColourChannel(colour, 0);
  }
  p.fadingOut = 1;
  // With no fade the picture disappears at once, but its name is not released here: the next
  // update finds fadingOut set with no frames left and calls Picture_FinishErase.
  if (frames <= 0) {
    RemovePictureFilterImage(p);
    p.erased = 1;
    p.graphHandle = p.previousGraph = 0;
  }
}

void Picture_FinishErase(Picture& p) {
  if (!p.fileName.empty()) ReleasePictureName(p.fileName, p.number);
  RemovePictureFilterImage(p);
  p.erased = 1;
  p.notShown = 1;
  p.graphHandle = p.previousGraph = 0;
}
