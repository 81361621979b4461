// What the data tests share: a fixture that records every report a loader makes instead of
// showing it, and puts back the globals the loaders read and write.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDatBuilder.h"
#include "game/catalogue/MessageCatalog.h"
#include "game/data/DataReports.h"
#include "game/shell/ShellGlobals.h"
#include "game/shell/TextConvert.h"

struct ShownMessage {
  std::string text, caption;
  unsigned type;
};

class DataReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFolderName = DataFolderName;
    savedFolderPath = DataFolderPath;
    savedLanguage = GameLanguageCode;
    savedInterface = InterfaceLanguage;
    InterfaceLanguage = 0;
    DataFolderName = ScratchFolderPath();
    DataFolderPath = ScratchFolderPath();
    SetDataErrorWindow([this](const std::string& l1, const std::string& l2, const std::string& l3) {
      errors.push_back({l1, l2, l3});
    });
    SetDataMessageBox([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
      boxes.push_back({WideToUtf8(text.c_str()), WideToUtf8(caption.c_str()), type});
      return 1;
    });
  }
  void TearDown() override {
    SetDataErrorWindow(nullptr);
    SetDataMessageBox(nullptr);
    DataFolderName = savedFolderName;
    DataFolderPath = savedFolderPath;
    GameLanguageCode = savedLanguage;
    InterfaceLanguage = savedInterface;
  }

  // The catalogue text in the interface language the tests run in (Japanese).
  static const char* Text(const wchar_t* key) { return MessageCatalog(key); }

  std::vector<std::vector<std::string>> errors;  // three lines each
  std::vector<ShownMessage> boxes;

 private:
  std::string savedFolderName, savedFolderPath;
  int savedLanguage = 0, savedInterface = 0;
};
