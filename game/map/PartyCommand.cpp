// The party command: who walks in the party is who has a graphic, so members are added, replaced,
// removed and packed by moving graphic names between the player and the five followers.
#include <algorithm>
#include <array>

#include "MapObject.h"
#include "PartyCommand.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/data/SystemState.h"
#include "game/data/VariableStore.h"
#include "game/events/EventFilePaths.h"
#include "game/events/CommandArgument.h"

namespace {

constexpr int MemberCount = 1 + FollowerCount;
constexpr int32_t NameFromVariable = 0x100;
const char* const NoTextVariable = "<<ERROR>>";

enum Operation { Remove = 0, Insert = 1, Replace = 2, RemoveByName = 3, PartyWide = 4 };
enum PartyWideOperation {
  Pack = 0, EmptyAll, FollowersOntoPlayer, ParallelMoveOn, ParallelMoveOff, HideAll, ShowAll,
  SaveParty, RestoreParty, ShowFollowers, HideFollowers
};


// Member 1 is the player, 2 to 6 the followers. A save may bring fewer followers: a member past
// them has no graphic, and what is given to it is dropped.
Game_Character& Member(int n) {
  if (n == 1) return ThePlayer;
  const size_t k = static_cast<size_t>(n - 2);
  if (k < ThePlayer.followers.size()) return ThePlayer.followers[k];
  static Game_Character missing;
  missing = Game_Character();
  return missing;
}

// The graphic name as a file name: escape expansion keeps a literal backslash as 01 02 01, and a
// path needs single backslashes.
std::string GraphicArgument(EventInterpreter& in, const EventCommand& c) {
  if (!(Argument(c, 1) & NameFromVariable)) return CleanEventFileName(c.textArguments.empty() ? std::string() : c.textArguments[0]);
  std::string text = in.ResolveStringArgument(Argument(c, 3));
  // The argument may instead be a number variable that holds the text variable's ID.
  if (text == NoTextVariable) text = in.ResolveStringArgument(in.ResolveIntArgument(Argument(c, 3)));
  return CleanEventFileName(text);
}

void PackParty() {
  std::vector<std::string> shown;
  for (int n = 1; n <= MemberCount; ++n)
    if (!Member(n).graphicName.empty()) shown.push_back(Member(n).graphicName);
  if (shown.empty()) return;
  for (int n = 1; n <= MemberCount; ++n)
    Game_Character_SetGraphic(Member(n), n <= static_cast<int>(shown.size()) ? shown[static_cast<size_t>(n - 1)] : std::string());
}

void PartyWideCommand(int operation) {
  std::vector<std::string>& saved = LiveSystemState().textList;
  switch (operation) {
    case Pack: PackParty(); break;
    case EmptyAll:
      for (int n = 1; n <= MemberCount; ++n) Game_Character_SetGraphic(Member(n), "");
      break;
    case FollowersOntoPlayer: Game_Player_ResetFollowers(ThePlayer); break;
    case ParallelMoveOn:
    case ParallelMoveOff:
      ThePlayer.parallelMove = operation == ParallelMoveOn ? 1 : 0;
      ThePlayer.lastStep = 0;
      break;
    case HideAll:
    case ShowAll:
      for (int n = 1; n <= MemberCount; ++n) Member(n).opacity = operation == ShowAll ? 255 : 0;
      break;
    case SaveParty:
      saved.resize(MemberCount);
      for (int n = 1; n <= MemberCount; ++n) saved[static_cast<size_t>(n - 1)] = Member(n).graphicName;
      break;
    case RestoreParty:
      for (int n = 1; n <= MemberCount; ++n)
        Game_Character_SetGraphic(Member(n), static_cast<size_t>(n - 1) < saved.size() ? saved[static_cast<size_t>(n - 1)] : std::string());
      break;
    case ShowFollowers: LiveSystemState().followersShown = 1; break;
    case HideFollowers: LiveSystemState().followersShown = 0; break;
    default: break;
  }
}

}  // namespace

void RunPartyCommand(EventInterpreter& in) {
  const EventCommand& c = *in.currentCommand;
  const uint8_t leader = static_cast<uint8_t>(LiveSystemState().playerShadow);
  for (Game_Character& follower : ThePlayer.followers) {
    follower.partyMirror = -1;
    if (follower.attributes.empty()) follower.attributes.resize(1);
    follower.attributes[0] = leader;
  }
  const int32_t settings = Argument(c, 1);
  const int operation = settings & 0xF;
  int n = 0;
  if (operation == Remove || operation == Insert || operation == Replace) {
    n = in.ResolveIntArgument(Argument(c, 2));
    if (n < 1 || n > MemberCount) {
      const bool low = n < 1;
      ShowDataErrorWindow(MessageCatalog(low ? L"キャラ操作エラー：「0」人目以下の値が指定されました"
                                             : L"キャラ操作エラー：「7」人目以上の値が指定されました"),
                          MessageCatalog(low ? L"この指定は「1」人目以上でなければなりません"
                                             : L"この指定は「6」人目以下でなければなりません"),
                          FormatErrorLocation());
      return;
    }
  }
  switch (operation) {
    case Remove: Game_Character_SetGraphic(Member(n), ""); break;
    case Insert: {
      const std::string name = GraphicArgument(in, c);
      for (int i = MemberCount - 1; i >= n; --i) Game_Character_SetGraphic(Member(i + 1), Member(i).graphicName);
      Game_Character_SetGraphic(Member(n), name);
      break;
    }
    case Replace: Game_Character_SetGraphic(Member(n), GraphicArgument(in, c)); break;
    case RemoveByName: {
      const std::string name = GraphicArgument(in, c);
      for (int i = 1; i <= MemberCount; ++i)
        if (Member(i).graphicName == name) Game_Character_SetGraphic(Member(i), "");
      break;
    }
    case PartyWide: PartyWideCommand((settings >> 4) & 0xF); break;
    default: break;
  }
}
