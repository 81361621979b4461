// The JSON value family's shared behaviour and the static values made at Live2D start.
#include "VdCubism.h"

namespace VaDed {

// Gives JSON values their default answers and keeps the shared values they hand out. An accessor
// that a subclass leaves alone returns the caller's fallback, 0, false, the shared key list or the
// shared error value, so a lookup on the wrong type yields an error object instead of a null
// pointer. That holds only between SetupJsonStatics and ReleaseJsonStatics, as the shared pointers
// are null outside them.
JsonStaticValues JsonStatics = {nullptr, nullptr, nullptr, nullptr, nullptr};
RendererStaticValues RendererStatics = {nullptr, nullptr};

// The text forms go through the virtual GetString, so a subclass that builds its text on demand is
// served too; the returned pointer lives in that string and goes stale when its text changes.
const char* D_JsonValue::GetRawString() { return GetString().RawText(); }
const char* D_JsonValue::GetCharString() { return GetString().CharCodePageText(); }
const void* D_JsonValue::GetWideString() { return GetString().WideCodePageText(); }
int D_JsonValue::ToInt(int fallback) { return fallback; }
float D_JsonValue::ToFloat(float fallback) { return fallback; }
bool D_JsonValue::ToBoolean(bool fallback) { return fallback; }
int D_JsonValue::GetSize() { return 0; }
void* D_JsonValue::GetVector(void* fallback) { return fallback; }
void* D_JsonValue::GetMap(void* fallback) { return fallback; }
D_csmVector<D_csmString>* D_JsonValue::GetKeys() { return JsonStatics.emptyStrings; }
D_JsonValue* D_JsonValue::GetByIndex(int) { return JsonStatics.errorValue; }
D_JsonValue* D_JsonValue::GetByName(const char*) { return JsonStatics.errorValue; }
// The message goes into the one shared error object, so it replaces the text seen by earlier
// holders of that pointer.
D_JsonValue* D_JsonValue::GetByString(const D_csmString&) {
  if (JsonStatics.errorValue) JsonStatics.errorValue->SetErrorNotForClientCall("D_JsonError:type mismatch");
  return JsonStatics.errorValue;
}
bool D_JsonValue::IsError() { return false; }
bool D_JsonValue::IsNull() { return false; }
bool D_JsonValue::IsBool() { return false; }
bool D_JsonValue::IsFloat() { return false; }
bool D_JsonValue::IsString() { return false; }
bool D_JsonValue::IsArray() { return false; }
bool D_JsonValue::IsMap() { return false; }
bool D_JsonValue::Equals(bool) { return false; }
bool D_JsonValue::Equals(int) { return false; }
bool D_JsonValue::Equals(float) { return false; }
bool D_JsonValue::Equals(const char*) { return false; }
bool D_JsonValue::Equals(const D_csmString&) { return false; }
bool D_JsonValue::IsStatic() { return false; }
D_JsonValue* D_JsonValue::SetErrorNotForClientCall(const char*) { return JsonStatics.errorValue; }

D_csmString& D_JsonBoolean::GetString(const char*, const char*) {
  D_csmString form(value_ ? "true" : "false");
  // CopyFields wants a target without heap blocks, so text_ is emptied first; both words fit the
  // small buffer, so the copied heap pointers are null.
  text_.MakeEmpty();
  text_.CopyFields(form);
  return text_;
}

D_JsonValue* D_JsonError::SetErrorNotForClientCall(const char* text) {
  text_.AssignText(text);
  return this;
}

void SetupJsonStatics() {
  JsonStatics.trueValue = FrameworkNew<D_JsonBoolean>(true);
  JsonStatics.falseValue = FrameworkNew<D_JsonBoolean>(false);
  if (D_JsonError* error = FrameworkNew<D_JsonError>()) {
    D_csmString name("ERROR");
    error->Text().CopyFields(name);
    error->SetStatic(true);
    JsonStatics.errorValue = error;
  }
  JsonStatics.nullValue = FrameworkNew<D_JsonNullValue>();
  JsonStatics.emptyStrings = FrameworkNew<D_csmVector<D_csmString>>();
}

namespace {

// Takes the pointer by reference to leave it null, so a second release does nothing.
template <class T>
void ReleaseStatic(T*& value) {
  FrameworkDelete(value);
  value = nullptr;
}

}  // namespace

void ReleaseJsonStatics() {
  ReleaseStatic(JsonStatics.trueValue);
  ReleaseStatic(JsonStatics.falseValue);
  ReleaseStatic(JsonStatics.errorValue);
  ReleaseStatic(JsonStatics.nullValue);
  ReleaseStatic(JsonStatics.emptyStrings);
}

void FreeRenderStateStore() {
  ReleaseStatic(RendererStatics.store);
}

void ReleaseRendererStatics() {
  FreeRenderStateStore();
  ReleaseStatic(RendererStatics.further);
}

}  // namespace VaDed
