/*
 * Loads a definition library with dlopen and wraps it. Its entry point hands out four list
 * interfaces, and each item of each list is wrapped in a TBaseEvtObj subclass that holds the
 * item's interfaces until the owning TetdLib clears its lists. Failing required calls become
 * EAppError, carrying the library's own error description when it left one and otherwise a fixed
 * text for the HRESULT. Failing optional calls read and drop that description so it cannot pass
 * for the reason of a later failure. Source and event classes also answer as the library's
 * interfaces themselves, and class events decode raw row data through a reusable per-thread
 * stream.
 */
#include "definitions/EvtObjects.h"
#include "definitions/TDataStream.h"
#include "app/core/UFunc.h"
#include <QFile>
#include <algorithm>
#include <dlfcn.h>
#include <malloc.h>

// ---------------------------------------------------------------------------
// Texts of failing calls

QString HResultText(HRESULT hr) {
  switch (uint32_t(hr)) {
  case 0x80004001u: return QStringLiteral("Not implemented");
  case 0x80004002u: return QStringLiteral("No such interface supported");
  case 0x80004003u: return QStringLiteral("Invalid pointer");
  case 0x80004004u: return QStringLiteral("Operation aborted");
  case 0x80004005u: return QStringLiteral("Unspecified error");
  case 0x8000FFFFu: return QStringLiteral("Catastrophic failure");
  case 0x80070005u: return QStringLiteral("Access is denied.");
  case 0x8007000Eu: return QStringLiteral("Not enough memory resources are available to complete this operation.");
  case 0x80070057u: return QStringLiteral("The parameter is incorrect.");
  default:
    // Unlisted codes show as eight hex digits; the whole text is upper-cased and "0X" is then
    // turned back into "0x", so 0x8007001F gives "ERROR 0x8007001F".
    return QStringLiteral("Error 0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
  }
}

QString TetdLib::TakeString(BSTR s) {
  if (!s) return QString();
  uint32_t declared;
  // The BSTR's byte length sits in the four bytes just before the characters.
  std::memcpy(&declared, reinterpret_cast<const unsigned char*>(s) - sizeof(uint32_t), sizeof declared);
  // A prefix claiming more than the allocation holds is not believed: read
  // what is really there, up to the first terminator.
  const size_t usable = malloc_usable_size(reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t));
  // avail is the number of bytes in the block after the prefix; a block no larger than the prefix
  // gives 0, and on the fallback path that yields an empty text.
  const size_t avail = usable > sizeof(uint32_t) ? usable - sizeof(uint32_t) : 0;
  QString text;
  if (declared <= avail) {
    // The length counts bytes, two per UTF-16 unit: a prefix of 10 gives 5 characters, and an odd
    // count drops its last byte.
    text = QString(reinterpret_cast<const QChar*>(s), qsizetype(declared / 2));
  } else {
    const qsizetype maxChars = qsizetype(avail / 2);
    qsizetype n = 0;
    while (n < maxChars && s[n] != 0) ++n;
    text = QString(reinterpret_cast<const QChar*>(s), n);
  }
  // The string is freed on every non-null path, so the caller must not use s afterwards.
  EtdFreeString(s);
  return text;
}

QString TetdLib::ErrorText(HRESULT hr) const {
  if (m_getErrorDescription) {
    BSTR d = nullptr;
    HRESULT r = m_getErrorDescription(&d);
    // A failed call, a null BSTR or an empty description all fall back to the fixed text for hr.
    if (SUCCEEDED(r) && d) {
      QString text = TakeString(d);
      if (!text.isEmpty()) return text;
    }
  }
  return HResultText(hr);
}

void TetdLib::Check(HRESULT hr) const {
  if (FAILED(hr)) throw EAppError(ErrorText(hr));
}

// Drops a description the library may have left for a failing optional call,
// so that it is not taken for the reason of a later failure.
static void ForgetError(const TetdLib* lib) {
  if (lib) (void)lib->ErrorText(E_FAIL);
}

static QString RequiredError(const TetdLib* lib, HRESULT hr) {
  return lib ? lib->ErrorText(hr) : HResultText(hr);
}

// ---------------------------------------------------------------------------
// TBaseEvtObj

TBaseEvtObj::TBaseEvtObj(TetdLib* lib, IUnknown* item, const GUID& kindIID) : Lib(lib) {
  // Bind runs first. If it throws, the object is never built, and the TEtdRef members already
  // filled release whatever was queried.
  Bind(item, kindIID);
  ImageIndex = -1;
  DbId = -1;
}

TBaseEvtObj::~TBaseEvtObj() = default; // members release ExtIntf, BaseIntf, Intf in this order

// Asks for an interface; a call that "succeeds" without a pointer fails, and a
// pointer that comes with a failure is not trusted.
template <class T> static bool Query(IUnknown* from, const GUID& iid, TEtdRef<T>& to) {
  void* p = nullptr;
  HRESULT hr = from->QueryInterface(iid, &p);
  // A failed call and a success without a pointer both count as no interface; on false, `to` is
  // left untouched.
  if (FAILED(hr) || !p) return false;
  *to.PutVoid() = p;
  return true;
}

void TBaseEvtObj::Bind(IUnknown* item, const GUID& kindIID) {
  if (Intf) {
    // Binding the same item again does nothing; any other item on an already bound object is
    // refused.
    if (item == Intf.Get()) return;
    throw EAppError(QStringLiteral("Intrface already binded"));
  }
  if (!item) throw EAppError(QStringLiteral("Invalid interface parameter (nil)"));
  if (!Query(item, kindIID, Intf)) throw EAppError(QStringLiteral("Invalid interface entry (1)"));
  if (!Query(item, IID_IBaseEvtIntf, BaseIntf)) throw EAppError(QStringLiteral("Invalid Interface entry (2)"));
  // When a GUID is already known, the item must report that same GUID; on a freshly built object
  // GUID_ is null and this check is skipped.
  if (!IsNullGuid(GUID_)) {
    ::GUID g = NullGuid;
    HRESULT hr = BaseIntf->GetGUID(&g);
    if (FAILED(hr)) throw EAppError(RequiredError(Lib, hr));
    if (g != GUID_) throw EAppError(QStringLiteral("Invalid interface parameter"));
  }
  // The icon interface is optional, so its absence is not an error; only the description it may
  // have left is dropped.
  if (!Query(Intf.Get(), IID_IBaseEvtIntfExt, ExtIntf)) ForgetError(Lib);
  ::GUID g = NullGuid;
  // The GUID is read again and stored here; GetGUID, SetCategory and SetEvtClass compare against
  // this value.
  HRESULT hr = BaseIntf->GetGUID(&g);
  if (FAILED(hr)) throw EAppError(RequiredError(Lib, hr));
  GUID_ = g;
}

QString TBaseEvtObj::GetName() const {
  if (!BaseIntf) return QString();
  BSTR b = nullptr;
  HRESULT hr = BaseIntf->GetName(&b);
  if (FAILED(hr)) throw EAppError(RequiredError(Lib, hr)); // b is not trusted after a failure
  return TetdLib::TakeString(b);
}

bool TBaseEvtObj::GetIcon(void*& module, const char16_t*& resName) const {
  module = nullptr;
  resName = nullptr;
  if (!ExtIntf) return false;
  const char16_t* name = nullptr;
  void* mod = nullptr;
  HRESULT hr = ExtIntf->GetIcon(&name, &mod);
  // A failure here only means there is no icon, and both outputs stay null.
  if (FAILED(hr)) {
    ForgetError(Lib);
    return false;
  }
  module = mod;
  resName = name;
  return true;
}

IUnknown* TBaseEvtObj::GetIntf() const {
  IUnknown* p = Intf.Get();
  // The new reference belongs to the caller; the object keeps its own.
  if (p) p->AddRef();
  return p;
}

// ---------------------------------------------------------------------------
// Kinds

TEvtCat::TEvtCat(TetdLib* lib, IUnknown* item) : TBaseEvtObj(lib, item, IID_IEvtCatIntf) {}
const GUID& TEvtCat::GetKindIID() const { return IID_IEvtCatIntf; }

// The viewer's own presentation of a source class / event class as the
// library's interface; a BSTR made here is freed with EtdFreeString.
template <class Self, class Intf>
static HRESULT SelfQuery(Self* self, const ::GUID& kind, const ::GUID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Only IUnknown, the base interface and the kind interface are answered, all with the same
  // pointer to the object's library-interface part.
  if (iid == IID_IUnknown_Etd || iid == IID_IBaseEvtIntf || iid == kind) {
    *ppv = static_cast<Intf*>(self);
    self->AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

static HRESULT SelfName(const TBaseEvtObj* self, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  try {
    QString s = self->GetName();
    *name = EtdAllocString(reinterpret_cast<const char16_t*>(s.utf16()), uint32_t(s.size()));
    // A null BSTR is accepted for an empty name; for a non-empty name it means the allocation
    // failed.
    return *name || s.isEmpty() ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

TEvtSrcClass::TEvtSrcClass(TetdLib* lib, IUnknown* item) : TBaseEvtObj(lib, item, IID_IEvtSrcClassIntf) {}
const ::GUID& TEvtSrcClass::GetKindIID() const { return IID_IEvtSrcClassIntf; }
HRESULT TEvtSrcClass::QueryInterface(const ::GUID& iid, void** ppv) {
  return SelfQuery<TEvtSrcClass, IEvtSrcClassIntf>(this, IID_IEvtSrcClassIntf, iid, ppv);
}
// The count never deletes the object, and Release stops at 0 instead of wrapping.
uint32_t TEvtSrcClass::AddRef() { return ++m_refs; }
uint32_t TEvtSrcClass::Release() { return m_refs ? --m_refs : 0; } // the owning list decides the lifetime
HRESULT TEvtSrcClass::GetGUID(::GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_;
  return S_OK;
}
HRESULT TEvtSrcClass::GetName(BSTR* name) { return SelfName(this, name); }

TEvtClass::TEvtClass(TetdLib* lib, IUnknown* item) : TBaseEvtObj(lib, item, IID_IEvtClassIntf) {}
const ::GUID& TEvtClass::GetKindIID() const { return IID_IEvtClassIntf; }
HRESULT TEvtClass::QueryInterface(const ::GUID& iid, void** ppv) {
  return SelfQuery<TEvtClass, IEvtClassIntf>(this, IID_IEvtClassIntf, iid, ppv);
}
uint32_t TEvtClass::AddRef() { return ++m_refs; }
uint32_t TEvtClass::Release() { return m_refs ? --m_refs : 0; }
HRESULT TEvtClass::GetGUID(::GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_;
  return S_OK;
}
HRESULT TEvtClass::GetName(BSTR* name) { return SelfName(this, name); }

TEvtClassEvt::TEvtClassEvt(TetdLib* lib, IUnknown* item) : TBaseEvtObj(lib, item, IID_IEvtClassEvtIntf) {}
const ::GUID& TEvtClassEvt::GetKindIID() const { return IID_IEvtClassEvtIntf; }

::GUID TEvtClassEvt::GetCategoryGUID() const {
  if (!Intf) return NullGuid;
  ::GUID g = NullGuid;
  HRESULT hr = static_cast<IEvtClassEvtIntf*>(Intf.Get())->GetCategoryGUID(&g);
  if (FAILED(hr)) throw EAppError(RequiredError(Lib, hr));
  return g;
}

::GUID TEvtClassEvt::GetClassGUID() const {
  if (!Intf) return NullGuid;
  ::GUID g = NullGuid;
  HRESULT hr = static_cast<IEvtClassEvtIntf*>(Intf.Get())->GetClassGUID(&g);
  if (FAILED(hr)) throw EAppError(RequiredError(Lib, hr));
  return g;
}

void TEvtClassEvt::SetCategory(TEvtCat* category) {
  // GetCategoryGUID is itself a library call and may throw; a null pointer or a GUID mismatch
  // leaves Category unchanged.
  if (!category || category->GetGUID() != GetCategoryGUID())
    throw EAppError(QStringLiteral("Incopatible category parameter"));
  Category = category;
}

void TEvtClassEvt::SetEvtClass(TEvtClass* evtClass) {
  if (!evtClass || evtClass->GetGUID() != GetClassGUID())
    throw EAppError(QStringLiteral("Incopatible class parameter"));
  EvtClass = evtClass;
}

// One stream serves every row unless a decoder kept a reference to it.
static TDataStream* TakeStream(const QByteArray& data) {
  static thread_local TDataStream* spare = nullptr;
  // A RefCount() of 1 means only the spare's own hold is left: the previous caller and any decoder
  // have let go, so the stream can be refilled with this row.
  if (spare && spare->RefCount() == 1) {
    spare->Reset(data);
    spare->AddRef(); // the caller's hold; the spare keeps its own
    return spare;
  }
  // A decoder still holds the old spare, so this thread drops its own hold and starts a new
  // stream, leaving the old one to whoever kept it.
  if (spare) spare->Release();
  spare = new TDataStream(data);
  spare->AddRef();
  return spare;
}

bool TEvtClassEvt::DecodeData(const QByteArray& data, QString& text) const {
  if (!Intf) return false;
  void* p = nullptr;
  HRESULT hr = Intf->QueryInterface(IID_IEvtDataDecoderIntf, &p);
  // A success without a pointer simply means there is no decoder, and it leaves no description to
  // drop.
  if (FAILED(hr) || !p) {
    if (FAILED(hr)) ForgetError(Lib);
    return false;
  }
  TEtdRef<IEvtDataDecoderIntf> decoder;
  *decoder.PutVoid() = p;
  TDataStream* stream = TakeStream(data);
  BSTR b = nullptr;
  hr = decoder->DecodeData(stream, &b);
  // The caller's hold is released first, so that the count afterwards shows whether the decoder
  // kept a reference.
  stream->Release();
  if (stream->RefCount() == 1) stream->Reset(QByteArray()); // no hold on the row's bytes past the call
  else stream->OwnData(); // the decoder kept it: the row's bytes may be borrowed and reused
  if (FAILED(hr)) {
    ForgetError(Lib);
    return false;
  }
  // b is read only after a successful call.
  text = TetdLib::TakeString(b);
  return true;
}

// ---------------------------------------------------------------------------
// TetdLib

TetdLib::TetdLib(const QString& fileName) : FileName(fileName) {
  try {
    Load();
  } catch (...) {
    // A constructor that throws runs no destructor, so the handle and any items already wrapped
    // are released here before rethrowing.
    Unload(); // a refused module goes at once
    throw;
  }
}

TetdLib::~TetdLib() { Unload(); }

static QString DlErrorText() {
  const char* e = dlerror();
  return e ? QString::fromLocal8Bit(e) : QString();
}

// Wraps every item of one collection. The collection reference is handed to
// `hold` so that all four are released together when enumeration is over.
template <class T>
static void Enumerate(TetdLib* lib, TEtdGetInterface getInterface, const GUID& iid,
                      std::vector<std::unique_ptr<T>>& list, TEtdRef<IEvtListIntf>& hold) {
  void* p = nullptr;
  HRESULT hr = getInterface(&iid, &p);
  if (FAILED(hr) || !p) {
    if (FAILED(hr)) lib->ErrorText(hr); // forget a description left for it
    return;                             // the collection counts as empty
  }
  *hold.PutVoid() = p;
  int32_t count = 0;
  // A failing count or item call throws. Items wrapped so far stay in the list until Unload in the
  // constructor drops them.
  lib->Check(hold->GetCount(&count));
  if (count <= 0) return;
  // The reservation is capped at 4096 so a very large count is not allocated up front; push_back
  // grows the list past that.
  list.reserve(size_t(std::min<int32_t>(count, 4096)));
  for (int32_t i = 0; i < count; ++i) {
    TEtdRef<IUnknown> item;
    IUnknown* raw = nullptr;
    hr = hold->GetItem(i, &raw);
    lib->Check(hr);
    *item.Put() = raw;
    list.push_back(std::make_unique<T>(lib, item.Get()));
  }
}

void TetdLib::Load() {
  Handle = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) throw EAppError(QStringLiteral("LoadLibrary failed (%1)").arg(DlErrorText()));
  // Clears any earlier dlerror text so that a failing dlsym reports its own error.
  dlerror();
  auto entry = reinterpret_cast<TEtdGetInterface>(dlsym(Handle, ETD_ENTRY_POINT));
  if (!entry) {
    QString why = DlErrorText();
    throw EAppError(QStringLiteral("GetProcAddress(EntryPoint) failed (%1)").arg(why));
  }
  // The error-description export is optional; without it, ErrorText always uses the fixed texts.
  m_getErrorDescription = reinterpret_cast<TEtdGetErrorDescription>(dlsym(Handle, ETD_ERROR_DESCRIPTION));
  // Clears the error that a missing optional export leaves behind.
  dlerror();
  // The four list interfaces live until Load returns and are then released together.
  TEtdRef<IEvtListIntf> collections[4];
  Enumerate(this, entry, IID_IEvtSrcClassListIntf, SrcClasses, collections[0]);
  Enumerate(this, entry, IID_IEvtCatListIntf, Categories, collections[1]);
  Enumerate(this, entry, IID_IEvtClassListIntf, EvtClasses, collections[2]);
  Enumerate(this, entry, IID_IEvtClassEvtListIntf, ClassEvts, collections[3]);
}

void TetdLib::Unload() {
  if (!Handle) return;
  // Items are destroyed while the module is still mapped, because their destructors call Release
  // into its code.
  SrcClasses.clear();
  ClassEvts.clear();
  EvtClasses.clear();
  Categories.clear();
  m_getErrorDescription = nullptr;
  dlclose(Handle);
  Handle = nullptr;
}

template <class T> static T* ItemAt(const std::vector<std::unique_ptr<T>>& list, int index) {
  // Negative indexes and indexes past the end both raise EAppError.
  if (index < 0 || size_t(index) >= list.size())
    throw EAppError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return list[size_t(index)].get();
}

TEvtCat* TetdLib::CategoryAt(int index) const { return ItemAt(Categories, index); }
TEvtSrcClass* TetdLib::SrcClassAt(int index) const { return ItemAt(SrcClasses, index); }
TEvtClass* TetdLib::EvtClassAt(int index) const { return ItemAt(EvtClasses, index); }
TEvtClassEvt* TetdLib::ClassEvtAt(int index) const { return ItemAt(ClassEvts, index); }
