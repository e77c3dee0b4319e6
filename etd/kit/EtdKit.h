#pragma once
// Building blocks for the definition libraries built in this tree: one item
// class that can present every kind interface, a collection over items, UTF-8
// to UTF-16 conversion and the per-thread error description. Header-only; a
// library includes it in exactly one source file.
#include "definitions/etd/EtdContract.h"
#include <atomic>
#include <string>
#include <vector>

namespace etdkit {

inline std::u16string FromUtf8(const char* s) {
  std::u16string out;
  if (!s) return out;
  auto u = reinterpret_cast<const unsigned char*>(s);
  while (*u) {
    uint32_t cp;
    int extra;
    if (*u < 0x80) { cp = *u; extra = 0; }
    else if ((*u & 0xE0) == 0xC0) { cp = *u & 0x1F; extra = 1; }
    else if ((*u & 0xF0) == 0xE0) { cp = *u & 0x0F; extra = 2; }
    else { cp = *u & 0x07; extra = 3; }
    ++u;
    for (int i = 0; i < extra && (*u & 0xC0) == 0x80; ++i, ++u) cp = (cp << 6) | (*u & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

inline BSTR MakeBstr(const std::u16string& s) { return EtdAllocString(s.data(), uint32_t(s.size())); }

// Description of the last failing call on this thread (GetErrorDescription).
// Kept in trivially destructible storage: a thread_local with a destructor
// would pin the module in memory (the C library then refuses to unload it).
struct ErrorSlot {
  char16_t Text[512];
  uint32_t Len;
};
inline ErrorSlot& LastError() {
  static thread_local ErrorSlot slot;
  return slot;
}
inline HRESULT Fail(HRESULT hr, const char* utf8Description) {
  std::u16string t = FromUtf8(utf8Description);
  ErrorSlot& e = LastError();
  e.Len = uint32_t(t.size() < 512 ? t.size() : 512);
  std::memcpy(e.Text, t.data(), e.Len * 2);
  return hr;
}

// Outstanding references handed out by this module (tests read it).
inline std::atomic<int>& LiveRefs() {
  static std::atomic<int> n{0};
  return n;
}

enum class Kind { SrcClass, Category, EvtClass, ClassEvt };

// Decoder: data bytes -> text; returns a failing HRESULT for data it refuses.
typedef HRESULT (*DecodeFn)(const unsigned char* data, size_t size, std::u16string& text);

// One definition item. Offers the kind interface of its Kind, IBaseEvtIntf,
// IBaseEvtIntfExt (icon) and, for events with a decoder, IEvtDataDecoderIntf.
// Items are static objects of the library; the count is kept for tests only.
class Item : public IBaseEvtIntfExt, public IEvtClassEvtIntf, public IEvtDataDecoderIntf {
public:
  Kind ItemKind = Kind::Category;
  GUID Guid{};
  std::u16string Name;
  const char16_t* IconName = nullptr; // resource in this module's EtdResources
  GUID CategoryGuid{};
  GUID ClassGuid{};
  DecodeFn Decoder = nullptr;
  // Misbehaviour switches for test libraries.
  bool NoKind = false, NoBase = false;
  HRESULT NameResult = S_OK;
  // 0 sound; 1 length prefix far beyond the allocation; 2 odd byte count;
  // 3 no terminator after the text; 4 null string.
  int NameMode = 0;
  // 0 sound; 1 null resource name; 2 an address outside every module;
  // 3 a name no resource has.
  int IconMode = 0;

  const GUID& KindIID() const {
    switch (ItemKind) {
    case Kind::SrcClass: return IID_IEvtSrcClassIntf;
    case Kind::Category: return IID_IEvtCatIntf;
    case Kind::EvtClass: return IID_IEvtClassIntf;
    default: return IID_IEvtClassEvtIntf;
    }
  }

  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid == IID_IUnknown_Etd) *ppv = static_cast<IBaseEvtIntfExt*>(this);
    else if (iid == KindIID() && !NoKind) {
      if (ItemKind == Kind::ClassEvt) *ppv = static_cast<IEvtClassEvtIntf*>(this);
      else *ppv = static_cast<IBaseEvtIntfExt*>(this); // same leading slots
    } else if (iid == IID_IBaseEvtIntf && !NoBase) *ppv = static_cast<IBaseEvtIntfExt*>(this);
    else if (iid == IID_IBaseEvtIntfExt && IconName) *ppv = static_cast<IBaseEvtIntfExt*>(this);
    else if (iid == IID_IEvtDataDecoderIntf && Decoder) *ppv = static_cast<IEvtDataDecoderIntf*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t ETD_CALL AddRef() override { return uint32_t(++LiveRefs()); }
  uint32_t ETD_CALL Release() override { return uint32_t(--LiveRefs()); }

  HRESULT ETD_CALL GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = Guid;
    return S_OK;
  }
  HRESULT ETD_CALL GetName(BSTR* name) override {
    if (!name) return E_POINTER;
    if (FAILED(NameResult)) return Fail(NameResult, "Имя определения недоступно");
    if (NameMode == 4) return *name = nullptr, S_OK;
    *name = MakeBstr(Name);
    if (!*name || NameMode == 0) return S_OK;
    auto prefix = reinterpret_cast<unsigned char*>(*name) - sizeof(uint32_t);
    uint32_t bytes = uint32_t(Name.size() * 2);
    if (NameMode == 1) bytes = 0x7FFFFFF0u;
    else if (NameMode == 2) bytes += 1;
    else if (NameMode == 3) (*name)[Name.size()] = u'!';
    std::memcpy(prefix, &bytes, sizeof bytes);
    return S_OK;
  }
  HRESULT ETD_CALL GetIcon(const char16_t** resName, void** module) override {
    if (!resName || !module) return E_POINTER;
    if (!IconName) return E_NOTIMPL;
    *resName = IconMode == 1 ? nullptr : IconMode == 3 ? u"NO_SUCH_ICON" : IconName;
    *module = IconMode == 2 ? reinterpret_cast<void*>(uintptr_t(0x1000)) : EtdModuleHandle();
    return S_OK;
  }
  HRESULT ETD_CALL Reserved3() override { return E_NOTIMPL; }
  HRESULT ETD_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT ETD_CALL GetCategoryGUID(GUID* g) override {
    if (!g) return E_POINTER;
    *g = CategoryGuid;
    return S_OK;
  }
  HRESULT ETD_CALL GetClassGUID(GUID* g) override {
    if (!g) return E_POINTER;
    *g = ClassGuid;
    return S_OK;
  }
  HRESULT ETD_CALL DecodeData(IStream* data, BSTR* text) override {
    if (!data || !text || !Decoder) return E_POINTER;
    STATSTG st{};
    if (FAILED(data->Stat(&st, STATFLAG_NONAME))) return E_FAIL;
    if (st.cbSize > 1024 * 1024) return E_INVALIDARG;
    std::vector<unsigned char> bytes(size_t(st.cbSize));
    if (FAILED(data->Seek(0, STREAM_SEEK_SET, nullptr))) return E_FAIL;
    uint32_t got = 0;
    if (!bytes.empty() && (FAILED(data->Read(bytes.data(), uint32_t(bytes.size()), &got)) || got != bytes.size()))
      return E_FAIL;
    std::u16string out;
    HRESULT hr = Decoder(bytes.data(), bytes.size(), out);
    if (FAILED(hr)) return hr;
    *text = MakeBstr(out);
    return S_OK;
  }
};

// A collection over items (nulls allowed: test libraries hand them out).
class List : public IEvtSrcClassListIntf {
public:
  std::vector<Item*> Items;
  int32_t CountOverride = 0;
  bool UseCountOverride = false;
  int32_t FailAt = -1; // GetItem fails at this index

  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return iid == IID_IUnknown_Etd ? (*ppv = this, AddRef(), S_OK) : E_NOINTERFACE;
  }
  uint32_t ETD_CALL AddRef() override { return uint32_t(++LiveRefs()); }
  uint32_t ETD_CALL Release() override { return uint32_t(--LiveRefs()); }
  HRESULT ETD_CALL GetCount(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = UseCountOverride ? CountOverride : int32_t(Items.size());
    return S_OK;
  }
  HRESULT ETD_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT ETD_CALL Reserved5() override { return E_NOTIMPL; }
  HRESULT ETD_CALL GetItem(int32_t index, IUnknown** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index == FailAt) return Fail(E_FAIL, "Определение с индексом 2 повреждено");
    if (index < 0 || size_t(index) >= Items.size()) return E_INVALIDARG;
    Item* it = Items[size_t(index)];
    if (it) {
      *item = static_cast<IBaseEvtIntfExt*>(it);
      it->AddRef();
    }
    return S_OK;
  }
};

// Hands out a collection with a new reference.
inline HRESULT HandOut(List* list, void** intf) {
  if (!intf) return E_POINTER;
  *intf = nullptr;
  if (!list) return E_NOINTERFACE;
  list->AddRef();
  *intf = static_cast<IEvtListIntf*>(list);
  return S_OK;
}

} // namespace etdkit

// The optional export: the description of the last failing call, handed over once.
#define ETDKIT_ERROR_DESCRIPTION_EXPORT                                               \
  ETD_EXPORT HRESULT ETD_CALL GetErrorDescription(BSTR* description) {               \
    if (!description) return E_POINTER;                                              \
    *description = nullptr;                                                          \
    etdkit::ErrorSlot& e = etdkit::LastError();                                      \
    if (!e.Len) return S_FALSE;                                                      \
    *description = EtdAllocString(e.Text, e.Len);                                    \
    e.Len = 0;                                                                       \
    return S_OK;                                                                     \
  }
