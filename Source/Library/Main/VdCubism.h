// The Cubism framework's value classes (source module "RaVozURizAdor2EZorava4"): the string with
// its cached code-page forms, the vector, the JSON value family and the shared static values made
// at Live2D start. All memory comes from the tracked allocator; objects are constructed in
// allocated storage and destroyed in place before the storage is freed.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "VdMemory.h"

namespace VaDed {

inline constexpr const char* kFrameworkSource = "RaVozURizAdor2EZorava4";

// Storage from the tracked heaps with an object constructed in it; null when memory runs out.
template <class T, class... Args>
T* FrameworkNew(Args&&... args) {
  void* storage = TrackedAlloc(sizeof(T), kFrameworkSource, __LINE__);
  return storage ? new (storage) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys in place and gives the storage back; null does nothing.
template <class T>
void FrameworkDelete(T* object) {
  if (!object) return;
  object->~T();
  TrackedFree(const_cast<std::remove_const_t<T>*>(object));
}

class D_csmString {
 public:
  static constexpr int kSmallLimit = 62;  // longest text held in the small buffer
  D_csmString();
  explicit D_csmString(const char* text);
  virtual ~D_csmString();
  D_csmString(const D_csmString&) = delete;
  D_csmString& operator=(const D_csmString&) = delete;

  D_csmString& AssignText(const char* text);
  // Copies every field, pointers included: only for a source whose text is in the small buffer and
  // has no heap forms, into a target without heap blocks of its own; otherwise the text is copied.
  D_csmString& CopyFields(const D_csmString& other);
  void MakeEmpty();
  bool IsSameText(const char* text) const;
  // Equal lengths, hashes and bytes.
  bool Equals(const D_csmString& other) const;
  const char* CharCodePageText();
  const void* WideCodePageText();

  const char* RawText() const { return heapText_ ? heapText_ : smallText_; }
  int Length() const { return length_; }
  int Hash() const { return hash_; }
  bool OnHeap() const { return heapText_ != nullptr; }

 private:
  int StoreText(const char* text, int length);
  void ComputeHash();
  void DiscardForms();

  char* heapText_ = nullptr;
  int length_ = 0;
  int hash_ = 0;
  char smallText_[64] = {};
  uint8_t charMade_ = 0;
  char* charHeap_ = nullptr;
  int charLength_ = 0;
  char charSmall_[64] = {};
  uint8_t wideMade_ = 0;
  char16_t* wideHeap_ = nullptr;
  int wideLength_ = 0;
  char16_t wideSmall_[128] = {};
};

template <class T>
class D_csmVector {
 public:
  D_csmVector() = default;
  virtual ~D_csmVector() {
    if constexpr (std::is_trivially_destructible_v<T>) {
      TrackedFree(data_);
      data_ = nullptr;
      size_ = capacity_ = 0;
    } else {
      Clear();
    }
  }
  D_csmVector(const D_csmVector&) = delete;
  D_csmVector& operator=(const D_csmVector&) = delete;

  void Clear() {
    for (int i = 0; i < size_; ++i) data_[i].~T();
    TrackedFree(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  int Size() const { return size_; }

 private:
  T* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

struct D_CubismRenderState_VaDed {
  struct Stored {
    int values[8];
  };
};

class D_JsonValue;

// The shared values: owned by the statics, never freed by a caller.
struct JsonStaticValues {
  D_JsonValue* trueValue;
  D_JsonValue* falseValue;
  D_JsonValue* errorValue;
  D_JsonValue* nullValue;
  D_csmVector<D_csmString>* emptyStrings;
};
extern JsonStaticValues JsonStatics;

// The 29 virtual operations, in order; operation 0 is the destructor.
class D_JsonValue {
 public:
  D_JsonValue() = default;
  virtual ~D_JsonValue() = default;
  D_JsonValue(const D_JsonValue&) = delete;
  D_JsonValue& operator=(const D_JsonValue&) = delete;

  virtual D_csmString& GetString(const char* fallback = nullptr, const char* indent = nullptr) = 0;  // 1
  virtual const char* GetRawString();                                                                  // 2
  virtual const char* GetCharString();                                                                 // 3
  virtual const void* GetWideString();                                                                 // 4
  virtual int ToInt(int fallback);                                                                     // 5
  virtual float ToFloat(float fallback);                                                               // 6
  virtual bool ToBoolean(bool fallback);                                                               // 7
  virtual int GetSize();                                                                               // 8
  virtual void* GetVector(void* fallback);                                                             // 9
  virtual void* GetMap(void* fallback);                                                                // 10
  virtual D_csmVector<D_csmString>* GetKeys();                                                         // 11
  virtual D_JsonValue* GetByIndex(int index);                                                          // 12
  virtual D_JsonValue* GetByName(const char* name);                                                    // 13
  virtual D_JsonValue* GetByString(const D_csmString& name);                                           // 14
  virtual bool IsError();                                                                              // 15
  virtual bool IsNull();                                                                               // 16
  virtual bool IsBool();                                                                               // 17
  virtual bool IsFloat();                                                                              // 18
  virtual bool IsString();                                                                             // 19
  virtual bool IsArray();                                                                              // 20
  virtual bool IsMap();                                                                                // 21
  virtual bool Equals(bool value);                                                                     // 22
  virtual bool Equals(int value);                                                                      // 23
  virtual bool Equals(float value);                                                                    // 24
  virtual bool Equals(const char* text);                                                               // 25
  virtual bool Equals(const D_csmString& text);                                                        // 26
  virtual bool IsStatic();                                                                             // 27
  virtual D_JsonValue* SetErrorNotForClientCall(const char* text);                                     // 28

  D_csmString& Text() { return text_; }

 protected:
  D_csmString text_;
};

class D_JsonBoolean : public D_JsonValue {
 public:
  explicit D_JsonBoolean(bool value) : value_(value) {}
  D_csmString& GetString(const char* fallback = nullptr, const char* indent = nullptr) override;
  bool ToBoolean(bool fallback) override { return value_; }
  bool IsBool() override { return true; }
  bool Equals(bool value) override { return value == value_; }
  using D_JsonValue::Equals;
  bool IsStatic() override { return true; }

 private:
  uint8_t value_;
};

class D_JsonString : public D_JsonValue {
 public:
  D_csmString& GetString(const char* fallback = nullptr, const char* indent = nullptr) override { return text_; }
  bool IsString() override { return true; }
  bool Equals(const char* text) override { return text_.IsSameText(text); }
  bool Equals(const D_csmString& text) override { return text_.Equals(text); }
  using D_JsonValue::Equals;
};

class D_JsonError : public D_JsonString {
 public:
  explicit D_JsonError(bool isStatic = false) : static_(isStatic) {}
  bool IsError() override { return true; }
  bool IsStatic() override { return static_ != 0; }
  D_JsonValue* SetErrorNotForClientCall(const char* text) override;
  void SetStatic(bool value) { static_ = value; }

 private:
  uint8_t static_;
};

class D_JsonNullValue : public D_JsonValue {
 public:
  D_JsonNullValue() { text_.AssignText("D_JsonNullValue"); }
  D_csmString& GetString(const char* fallback = nullptr, const char* indent = nullptr) override { return text_; }
  bool IsNull() override { return true; }
  bool IsStatic() override { return true; }
  D_JsonValue* SetErrorNotForClientCall(const char* text) override { return JsonStatics.errorValue; }
};

// A further renderer object that the statics may own; released through its virtual destructor.
class FrameworkRendererObject {
 public:
  virtual ~FrameworkRendererObject() = default;
};

struct RenderStateStore {
  D_csmVector<D_CubismRenderState_VaDed::Stored> states;
};

struct RendererStaticValues {
  RenderStateStore* store;
  FrameworkRendererObject* further;
};
extern RendererStaticValues RendererStatics;

void SetupJsonStatics();
void ReleaseJsonStatics();
void FreeRenderStateStore();
void ReleaseRendererStatics();

}  // namespace VaDed
