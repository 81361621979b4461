// The Direct3D 9 call layer's lifetime operations without a device: loading the module and
// creating the Direct3D object when the module is missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "LogCapture.h"
#include "VdD3D9Api.h"
#include "VdSystem.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Each load takes a reference of its own on the module: freeing once after two loads leaves it
// mapped. The case ends holding none.
TEST(D3D9Api, EachLoadTakesAReferenceOfItsOwn) {
  EndLibrary();
  ASSERT_EQ(D3D9Api.module, nullptr);
  ASSERT_EQ(GetModuleHandleW(L"d3d9.dll"), nullptr) << "d3d9.dll is mapped before the case";
  ASSERT_EQ(D3D9Api_LoadDLL(), 0);
  ASSERT_EQ(D3D9Api_LoadDLL(), 0);
  const HMODULE module = D3D9Api.module;
  D3D9Api_FreeDLL();
  EXPECT_EQ(D3D9Api.module, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"d3d9.dll"), module);
  FreeLibrary(module);
  EXPECT_EQ(GetModuleHandleW(L"d3d9.dll"), nullptr);
}

// Without a loaded module neither creation function is found, and the log says which was tried.
TEST(D3D9Api, WithoutTheModuleTheObjectFailsSayingWhatWasTried) {
  EndLibrary();
  ASSERT_EQ(D3D9Api.module, nullptr);
  const int exDisabled = D3D9Api.exDisabled;
  D3D9Api.exDisabled = 0;
  vdtest::LogCapture log;
  EXPECT_EQ(D3D9Api_CreateDirect3D(), -1);
  EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 0);
  const std::string text = log.Text();
  const size_t ex = text.find("IDirect3D9Ex オブジェクトを取得します.... ");
  const size_t plain = text.find("IDirect3D9 オブジェクトを取得します.... ");
  const size_t failed = text.find("Direct3DCreate9 APIのアドレス取得に失敗しました");
  ASSERT_NE(ex, std::string::npos) << text;
  ASSERT_NE(plain, std::string::npos) << text;
  ASSERT_NE(failed, std::string::npos) << text;
  EXPECT_LT(ex, plain);
  EXPECT_LT(plain, failed);
  D3D9Api.exDisabled = exDisabled;
}

}  // namespace VD_UNITY_ID
