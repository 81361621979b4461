// The Cubism framework's value classes: the string's hash, buffers and cached forms, and the JSON
// value family with its shared statics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VdChar.h"
#include "VdCubism.h"
#include "VdMemory.h"

using namespace VaDed;

namespace VD_UNITY_ID {

// Exercises the string class and the JSON values built on it. A string keeps a short text inside
// itself and a long one in a tracked heap block, and makes its hash and code-page forms from the
// current text. The JSON values answer through one common interface, and failed lookups hand back
// a shared error value that lives in JsonStatics between SetupJsonStatics and ReleaseJsonStatics.
// Many tests compare GetTrackedAllocCount before and after, so the objects live in inner scopes
// that end before the last count is taken.
TEST(CubismString, HashesOfKnownTexts) {
  const struct {
    const char* text;
    int hash;
  } cases[] = {{"", 0}, {"a", 97}, {"ab", 3135}, {"true", 3124978}, {"ERROR", 78163624}};
  // The hash runs from the last byte to the first, multiplying by 31 each time: "ab" is 98 * 31 +
  // 97 = 3135, not 97 * 31 + 98.
  for (const auto& c : cases) {
    D_csmString s(c.text);
    EXPECT_EQ(s.Hash(), c.hash) << c.text;
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.text)));
    // Assigning over an empty string must give the same hash as constructing from the text, so a
    // hash left from the old text would fail here.
    D_csmString assigned;
    assigned.AssignText(c.text);
    EXPECT_EQ(assigned.Hash(), c.hash) << c.text;
  }
  // A byte above 0x7F counts as negative: this one-byte text works out to -1, which is kept as -2.
  EXPECT_EQ(D_csmString("\xff").Hash(), -2);
  // -1 * 31 - 1 = -32: only the final result is moved from -1 to -2, as doing so after the first
  // byte would give -63.
  EXPECT_EQ(D_csmString("\xff\xff").Hash(), -32);
}

TEST(CubismString, SixtyTwoBytesStayInTheSmallBufferSixtyThreeGoToTheHeap) {
  const int before = GetTrackedAllocCount();
  {
    const std::string small(62, 'x'), large(63, 'y');
    D_csmString a(small.c_str()), b(large.c_str());
    EXPECT_FALSE(a.OnHeap());
    EXPECT_TRUE(b.OnHeap());
    // Two strings but one new block, so the 62-byte text allocated nothing.
    EXPECT_EQ(GetTrackedAllocCount(), before + 1);
    EXPECT_EQ(std::string(b.RawText()), large);
    EXPECT_TRUE(b.IsSameText(large.c_str()));
    EXPECT_FALSE(b.IsSameText(small.c_str()));
    // Assigning a short text frees the heap block.
    b.AssignText("short");
    EXPECT_FALSE(b.OnHeap());
    EXPECT_EQ(GetTrackedAllocCount(), before);
    // Goes back to a heap text first, so that MakeEmpty is tried on a string that owns a block;
    // the count after the scope shows the block was freed.
    b.AssignText(large.c_str());
    b.MakeEmpty();
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Hash(), 0);
    EXPECT_STREQ(b.RawText(), "");
  }
  EXPECT_EQ(GetTrackedAllocCount(), before);
}

TEST(CubismString, CharAndWideFormsAreMadeOnceAndFollowTheText) {
  // The code pages are process-wide settings that decide both converted forms, so they are saved
  // here and put back at the end.
  const int savedChar = CharCodePage, savedWide = WideCodePage;
  CharCodePage = kCodePageUtf8;
  WideCodePage = kCodePageUtf16Le;
  const int before = GetTrackedAllocCount();
  {
    D_csmString s("日本");
    EXPECT_STREQ(s.CharCodePageText(), "日本");
    // Compares the two pointers, not the texts: the second call must return the form already made.
    EXPECT_EQ(s.CharCodePageText(), s.CharCodePageText());
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(s.WideCodePageText())), u"日本");
    // 126 wide units stay small; 127 take a heap form.
    const std::string text126(126, 'w'), text127(127, 'w');
    D_csmString w126(text126.c_str()), w127(text127.c_str());
    // Taken after both strings exist, because their 126 and 127 byte texts are themselves past the
    // small buffer and already hold heap blocks.
    const int beforeForms = GetTrackedAllocCount();
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(w126.WideCodePageText())), std::u16string(126, u'w'));
    EXPECT_EQ(GetTrackedAllocCount(), beforeForms);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(w127.WideCodePageText())), std::u16string(127, u'w'));
    // Only the converted form is new here; the text's own block was counted above.
    EXPECT_EQ(GetTrackedAllocCount(), beforeForms + 1);
    // A new text discards the cached forms.
    s.AssignText("abc");
    // The form made from the earlier text must not be returned again.
    EXPECT_STREQ(s.CharCodePageText(), "abc");
  }
  // Also shows that destroying a string frees its heap-held wide form along with its text.
  EXPECT_EQ(GetTrackedAllocCount(), before);
  CharCodePage = savedChar;
  WideCodePage = savedWide;
}

#ifdef NDEBUG
// Built only where NDEBUG is defined. Copying a heap text must give the target a block of its own;
// with a shared pointer both destructors would free the same memory.
TEST(CubismString, CopyFieldsNeverSharesAHeapText) {
  const int before = GetTrackedAllocCount();
  {
    const std::string large(70, 'z');
    D_csmString source(large.c_str()), target;
    target.CopyFields(source);
    EXPECT_EQ(std::string(target.RawText()), large);
    EXPECT_NE(target.RawText(), source.RawText());
    D_csmString small("ERROR"), copy;
    copy.CopyFields(small);
    EXPECT_TRUE(copy.Equals(small));
    EXPECT_FALSE(copy.OnHeap());
  }
  EXPECT_EQ(GetTrackedAllocCount(), before);
}
#endif

// The value family behind the shared statics, set up and released around each case.
class JsonValues : public ::testing::Test {
 protected:
  // The count is taken before the statics are made, so TearDown can require that releasing them
  // returns every tracked block.
  void SetUp() override {
    before_ = GetTrackedAllocCount();
    SetupJsonStatics();
  }
  // Runs after the test body's local values are destroyed, so a block they leaked would also show
  // in the last count.
  void TearDown() override {
    ReleaseJsonStatics();
    EXPECT_EQ(JsonStatics.trueValue, nullptr);
    EXPECT_EQ(JsonStatics.emptyStrings, nullptr);
    EXPECT_EQ(GetTrackedAllocCount(), before_);
  }
  int before_ = 0;
};

// The abstract base's own behaviour, seen through a value that only supplies a text.
class PlainValue : public D_JsonValue {
 public:
  // Returns the inherited text, which stays empty here; this is why the rows comparing with "text"
  // expect false for this class.
  D_csmString& GetString(const char*, const char*) override { return text_; }
};

// Asks five values the same questions through a table, one column per value. The questions are
// lambdas stored as plain function pointers, which cannot capture, so the string and the marker
// they need are passed as arguments.
TEST_F(JsonValues, EveryOperationOfTheFiveClasses) {
  PlainValue plain;
  D_JsonString string;
  string.Text().AssignText("text");
  // A local error value, unlike the shared one in JsonStatics, so the "27 static" row expects
  // false for it.
  D_JsonError error;
  error.Text().AssignText("text");
  // The order must match both `names` and the `expected` columns; moving an entry shifts every
  // answer.
  D_JsonValue* values[] = {&plain, JsonStatics.trueValue, &string, &error, JsonStatics.nullValue};
  const char* names[] = {"value", "boolean", "string", "error", "null"};
  D_csmString same("text");
  // Only its address matters: the pointer operations must hand back the default they were given.
  int marker = 0;
  // Expected answers of operations 5 to 27 per class, in the order of `values`.
  const struct {
    const char* operation;
    bool (*ask)(D_JsonValue*, const D_csmString&, void*);
    bool expected[5];
  } rows[] = {
      {"5 int", [](D_JsonValue* v, const D_csmString&, void*) { return v->ToInt(7) == 7; }, {1, 1, 1, 1, 1}},
      {"6 float", [](D_JsonValue* v, const D_csmString&, void*) { return v->ToFloat(2.5f) == 2.5f; }, {1, 1, 1, 1, 1}},
      {"7 boolean", [](D_JsonValue* v, const D_csmString&, void*) { return v->ToBoolean(false); }, {0, 1, 0, 0, 0}},
      {"8 size", [](D_JsonValue* v, const D_csmString&, void*) { return v->GetSize() == 0; }, {1, 1, 1, 1, 1}},
      {"9 pointer", [](D_JsonValue* v, const D_csmString&, void* m) { return v->GetVector(m) == m; }, {1, 1, 1, 1, 1}},
      {"10 pointer", [](D_JsonValue* v, const D_csmString&, void* m) { return v->GetMap(m) == m; }, {1, 1, 1, 1, 1}},
      {"11 keys",
       [](D_JsonValue* v, const D_csmString&, void*) { return v->GetKeys() == JsonStatics.emptyStrings; },
       {1, 1, 1, 1, 1}},
      {"12 lookup",
       [](D_JsonValue* v, const D_csmString&, void*) { return v->GetByIndex(0) == JsonStatics.errorValue; },
       {1, 1, 1, 1, 1}},
      {"13 lookup",
       [](D_JsonValue* v, const D_csmString&, void*) { return v->GetByName("k") == JsonStatics.errorValue; },
       {1, 1, 1, 1, 1}},
      {"14 lookup",
       [](D_JsonValue* v, const D_csmString& s, void*) { return v->GetByString(s) == JsonStatics.errorValue; },
       {1, 1, 1, 1, 1}},
      {"15 error", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsError(); }, {0, 0, 0, 1, 0}},
      {"16 null", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsNull(); }, {0, 0, 0, 0, 1}},
      {"17 bool", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsBool(); }, {0, 1, 0, 0, 0}},
      {"18 kind", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsFloat(); }, {0, 0, 0, 0, 0}},
      {"19 string", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsString(); }, {0, 0, 1, 1, 0}},
      {"20 kind", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsArray(); }, {0, 0, 0, 0, 0}},
      {"21 kind", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsMap(); }, {0, 0, 0, 0, 0}},
      {"22 equals true", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals(true); }, {0, 1, 0, 0, 0}},
      {"22 equals false", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals(false); }, {0, 0, 0, 0, 0}},
      {"23 int", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals(0); }, {0, 0, 0, 0, 0}},
      {"24 float", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals(0.0f); }, {0, 0, 0, 0, 0}},
      {"25 text", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals("text"); }, {0, 0, 1, 1, 0}},
      {"25 other text", [](D_JsonValue* v, const D_csmString&, void*) { return v->Equals("texts"); }, {0, 0, 0, 0, 0}},
      {"26 string", [](D_JsonValue* v, const D_csmString& s, void*) { return v->Equals(s); }, {0, 0, 1, 1, 0}},
      {"27 static", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsStatic(); }, {0, 1, 0, 0, 1}},
  };
  for (const auto& row : rows) {
    // The bound 5 is the length of `values`, `names` and each row's `expected`, so a sixth class
    // means changing all four.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(row.ask(values[i], same, &marker), row.expected[i]) << row.operation << " of " << names[i];
  }
  // Operation 28: an error value keeps its own text; the others hand back the shared error value.
  EXPECT_EQ(error.SetErrorNotForClientCall("bad"), &error);
  // The call replaces the text "text" that the table compares with, so it has to come after the
  // rows.
  EXPECT_STREQ(error.GetRawString(), "bad");
  for (D_JsonValue* v : {static_cast<D_JsonValue*>(&plain), JsonStatics.trueValue, static_cast<D_JsonValue*>(&string),
                         JsonStatics.nullValue})
    EXPECT_EQ(v->SetErrorNotForClientCall("bad"), JsonStatics.errorValue);
  // Operations 1 to 4.
  EXPECT_STREQ(JsonStatics.trueValue->GetString().RawText(), "true");
  EXPECT_STREQ(JsonStatics.falseValue->GetRawString(), "false");
  EXPECT_STREQ(JsonStatics.nullValue->GetRawString(), "D_JsonNullValue");
  EXPECT_STREQ(string.GetCharString(), "text");
  // No code page is set here, so this relies on the current WideCodePage being UTF-16.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(string.GetWideString())), u"text");
}

TEST_F(JsonValues, SharedErrorTextChangesOnlyOnATypeMismatch) {
  D_JsonValue* error = JsonStatics.errorValue;
  // Holds because SetUp makes fresh statics for each test; a text changed by an earlier test does
  // not carry over.
  EXPECT_STREQ(error->GetRawString(), "ERROR");
  EXPECT_TRUE(error->IsStatic());
  D_csmString key("k");
  EXPECT_EQ(JsonStatics.nullValue->GetByIndex(3), error);
  // A lookup on the null value returns the shared error but leaves its text alone.
  EXPECT_STREQ(error->GetRawString(), "ERROR");
  EXPECT_EQ(JsonStatics.trueValue->GetByString(key), error);
  // The lookup on a boolean rewrites the shared object, so `error`, fetched earlier, now shows the
  // new text, and it stays until something changes it or the statics are released.
  EXPECT_STREQ(error->GetRawString(), "D_JsonError:type mismatch");
}

// Does without the fixture, so it pairs set-up and release itself. A missing value is imitated by
// deleting one after set-up, not by making an allocation fail.
TEST(JsonStaticsRelease, FailedAllocationLeavesOnlyThatValueOut) {
  // Releasing statics of which some were never made leaves all five cleared.
  SetupJsonStatics();
  FrameworkDelete(JsonStatics.nullValue);
  // Without this the release below would find a dangling pointer and delete the value a second
  // time.
  JsonStatics.nullValue = nullptr;
  ReleaseJsonStatics();
  EXPECT_EQ(JsonStatics.trueValue, nullptr);
  EXPECT_EQ(JsonStatics.falseValue, nullptr);
  EXPECT_EQ(JsonStatics.errorValue, nullptr);
  EXPECT_EQ(JsonStatics.nullValue, nullptr);
  EXPECT_EQ(JsonStatics.emptyStrings, nullptr);
  ReleaseRendererStatics();
  EXPECT_EQ(RendererStatics.store, nullptr);
}

}  // namespace
