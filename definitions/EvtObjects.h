#pragma once
// The viewer's objects for the definitions of the .etd libraries: one loaded
// library (TetdLib) owning the wrapped items of its four collections, and the
// sources read from the database (TEvtSrc).
#include "definitions/etd/EtdContract.h"
#include "definitions/Guid.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TetdLib;

// Holds one reference to a library interface; releases it when dropped.
template <class T> class TEtdRef {
public:
  TEtdRef() = default;
  ~TEtdRef() { Reset(); }
  TEtdRef(const TEtdRef&) = delete;
  TEtdRef& operator=(const TEtdRef&) = delete;
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Address for an out-parameter; drops the current reference first.
  T** Put() { Reset(); return &m_p; }
  void** PutVoid() { Reset(); return reinterpret_cast<void**>(&m_p); }
  void Reset() { if (m_p) { T* p = m_p; m_p = nullptr; p->Release(); } }
private:
  T* m_p = nullptr;
};

// Base of the four definition kinds. Lifetime is governed by the owning
// library's list, never by a reference count.
class TBaseEvtObj {
public:
  virtual ~TBaseEvtObj();
  TBaseEvtObj(const TBaseEvtObj&) = delete;
  TBaseEvtObj& operator=(const TBaseEvtObj&) = delete;

  // IID of the kind interface an item must offer.
  virtual const GUID& GetKindIID() const = 0;

  const GUID& GetGUID() const { return GUID_; }
  // The library's display name (a required call: raises EAppError on failure);
  // empty when there is no base interface.
  QString GetName() const;
  // Icon resource of the item: false when the item has no icon interface or
  // its GetIcon fails.
  bool GetIcon(void*& module, const char16_t*& resName) const;
  // A new reference to the kind interface (caller releases); null when none.
  IUnknown* GetIntf() const;
  bool IsInDatabase() const { return DbId > 0; }

  TetdLib* Lib = nullptr;
  qint32 ImageIndex = -1;
  qint32 DbId = -1;

protected:
  // Binds the item (queries the kind interface, the base interface, the
  // optional icon interface, reads the GUID). Raises EAppError.
  TBaseEvtObj(TetdLib* lib, IUnknown* item, const GUID& kindIID);
  void Bind(IUnknown* item, const GUID& kindIID);

  // Declared in this order so that destruction releases ExtIntf, BaseIntf, Intf.
  TEtdRef<IUnknown> Intf;
  TEtdRef<IBaseEvtIntf> BaseIntf;
  TEtdRef<IBaseEvtIntfExt> ExtIntf;
  GUID GUID_ = NullGuid;
};

class TEvtCat : public TBaseEvtObj {
public:
  TEvtCat(TetdLib* lib, IUnknown* item);
  const GUID& GetKindIID() const override;
};

// Also presents itself as IEvtSrcClassIntf (the viewer never asks for it).
class TEvtSrcClass : public TBaseEvtObj, public IEvtSrcClassIntf {
public:
  TEvtSrcClass(TetdLib* lib, IUnknown* item);
  const GUID& GetKindIID() const override;
  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override;
  uint32_t ETD_CALL AddRef() override;
  uint32_t ETD_CALL Release() override;
  HRESULT ETD_CALL GetGUID(GUID* guid) override;
  HRESULT ETD_CALL GetName(BSTR* name) override;
  using TBaseEvtObj::GetGUID;
  using TBaseEvtObj::GetName;
private:
  uint32_t m_refs = 0;
};

// Also presents itself as IEvtClassIntf (the viewer never asks for it).
class TEvtClass : public TBaseEvtObj, public IEvtClassIntf {
public:
  TEvtClass(TetdLib* lib, IUnknown* item);
  const GUID& GetKindIID() const override;
  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override;
  uint32_t ETD_CALL AddRef() override;
  uint32_t ETD_CALL Release() override;
  HRESULT ETD_CALL GetGUID(GUID* guid) override;
  HRESULT ETD_CALL GetName(BSTR* name) override;
  using TBaseEvtObj::GetGUID;
  using TBaseEvtObj::GetName;
private:
  uint32_t m_refs = 0;
};

class TEvtClassEvt : public TBaseEvtObj {
public:
  TEvtClassEvt(TetdLib* lib, IUnknown* item);
  const GUID& GetKindIID() const override;

  // Required calls into the library (raise EAppError); null GUID without Intf.
  GUID GetCategoryGUID() const;
  GUID GetClassGUID() const;
  // Raise "Incopatible category parameter" / "Incopatible class parameter"
  // when the GUIDs differ; nothing changes then.
  void SetCategory(TEvtCat* category);
  void SetEvtClass(TEvtClass* evtClass);

  // Decodes an event's raw data through the item's decoder (an optional call):
  // false when the item has no decoder or DecodeData fails. Never raises.
  bool DecodeData(const QByteArray& data, QString& text) const;

  TEvtClass* EvtClass = nullptr;
  TEvtCat* Category = nullptr;
};

// A source as read from the database.
class TEvtSrc {
public:
  TEvtSrc() = default;
  qint32 Id = -1;
  qint32 ClassId = -1;
  QString Name;
  ::GUID GUID = NullGuid;
  qint32 ImageIndex = -1;
};

// One loaded definition library.
class TetdLib {
public:
  // Loads the module by its full path and wraps every item of its four
  // collections. Raises EAppError; a refused module is unloaded before that.
  explicit TetdLib(const QString& fileName);
  ~TetdLib();
  TetdLib(const TetdLib&) = delete;
  TetdLib& operator=(const TetdLib&) = delete;

  int CategoryCount() const { return int(Categories.size()); }
  int SrcClassCount() const { return int(SrcClasses.size()); }
  int EvtClassCount() const { return int(EvtClasses.size()); }
  int ClassEvtCount() const { return int(ClassEvts.size()); }
  // Raise EAppError for an index outside the list.
  TEvtCat* CategoryAt(int index) const;
  TEvtSrcClass* SrcClassAt(int index) const;
  TEvtClass* EvtClassAt(int index) const;
  TEvtClassEvt* ClassEvtAt(int index) const;

  // Text of a failing call: the library's own description when it left one,
  // otherwise the system's text for the code.
  QString ErrorText(HRESULT hr) const;
  // Turns a BSTR handed over by this library into a QString and frees it.
  // Reads no further than the allocation really holds.
  static QString TakeString(BSTR s);
  // Raises EAppError(ErrorText(hr)) when hr is a failure.
  void Check(HRESULT hr) const;

  void* Handle = nullptr;
  std::vector<std::unique_ptr<TEvtCat>> Categories;
  std::vector<std::unique_ptr<TEvtSrcClass>> SrcClasses;
  std::vector<std::unique_ptr<TEvtClass>> EvtClasses;
  std::vector<std::unique_ptr<TEvtClassEvt>> ClassEvts;
  QString FileName;

private:
  void Load();
  void Unload();
  TEtdGetErrorDescription m_getErrorDescription = nullptr;
};

// System text for an HRESULT (the wording Windows gives for the common codes).
QString HResultText(HRESULT hr);
