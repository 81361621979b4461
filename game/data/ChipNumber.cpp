/*
 * Renumbers tile numbers by range, and tells from the loaded basic data which numbering applies.
 */
#include "ChipNumber.h"

#include "BasicGameData.h"
#include "DataReports.h"
#include "game/catalogue/MessageCatalog.h"

int32_t ConvertChipNumber(int32_t chipNumber) {
  if (chipNumber >= 0 && chipNumber <= 7) return chipNumber;
  // Tested before adding, so a number too large gives 0 without a message.
  if (chipNumber >= 8) return chipNumber <= INT32_MAX - 24 ? chipNumber + 24 : 0;
  // -11 gives 8, -34 gives 31.
  if (chipNumber >= -34 && chipNumber <= -11) return -chipNumber - 3;
  ShowDataErrorWindow(MessageCatalog(L"チップ番号変換に失敗しました、開発者に連絡してください"),
                      FormatDataMessage(MessageCatalog(L"変換しようとしたチップ番号 [%d]"), chipNumber),
                      DataErrorLocation());
  return 0;
}

bool UsesOldChipNumbers() { return GameBasicData.basicDataVersion() < 230 || GameBasicData.textsAreUtf8 == 0; }
