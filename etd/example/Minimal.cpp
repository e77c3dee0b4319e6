// A minimal definition library: one category with an icon, one event class and
// one event whose data (one byte, a temperature in °C) it turns into text.
// Needs nothing but the contract header.
#include "definitions/etd/EtdContract.h"

namespace {

// The three GUIDs differ only in the last byte; every Item reports CatGuid and ClassGuid from
// GetCategoryGUID and GetClassGUID, whatever its kind.
constexpr GUID CatGuid = {0x3F1A2B4C, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr GUID ClassGuid = {0x3F1A2B4C, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF9}};
constexpr GUID EventGuid = {0x3F1A2B4C, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xFA}};

// A 16 x 16 picture in XPM (PNG or BMP bytes work the same way).
const char IconXpm[] =
    "/* XPM */\nstatic char* icon[] = {\n\"16 16 2 1\",\n\". c None\",\n\"# c #2060D0\",\n"
    "\"................\",\n\"......####......\",\n\"....########....\",\n\"...##########...\",\n"
    "\"..############..\",\n\"..############..\",\n\".##############.\",\n\".##############.\",\n"
    "\".##############.\",\n\".##############.\",\n\"..############..\",\n\"..############..\",\n"
    "\"...##########...\",\n\"....########....\",\n\"......####......\",\n\"................\"\n};\n";

// Items live as long as the module; reference counts only guard misuse.
struct Item : IBaseEvtIntfExt, IEvtClassEvtIntf, IEvtDataDecoderIntf {
  // Decides which interfaces QueryInterface grants and whether GetIcon offers a picture.
  enum { Category, EvtClass, Event } kind;
  GUID guid;
  const char16_t* name;
  // Keeps the name pointer as given; the three objects below pass string literals, which live for
  // the whole program.
  Item(decltype(kind) k, const GUID& g, const char16_t* n) : kind(k), guid(g), name(n) {}

  HRESULT ETD_CALL QueryInterface(const GUID& iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The category and event-class interfaces are answered with the IBaseEvtIntfExt view; only an
    // Event hands out its event and decoder interfaces.
    if (iid == IID_IBaseEvtIntf || iid == IID_IBaseEvtIntfExt || iid == IID_IUnknown_Etd ||
        (kind == Category && iid == IID_IEvtCatIntf) || (kind == EvtClass && iid == IID_IEvtClassIntf))
      *ppv = static_cast<IBaseEvtIntfExt*>(this);
    else if (kind == Event && iid == IID_IEvtClassEvtIntf)
      *ppv = static_cast<IEvtClassEvtIntf*>(this);
    else if (kind == Event && iid == IID_IEvtDataDecoderIntf)
      *ppv = static_cast<IEvtDataDecoderIntf*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Constant counts: nothing is ever freed, so AddRef and Release have nothing to track.
  uint32_t ETD_CALL AddRef() override { return 2; }
  uint32_t ETD_CALL Release() override { return 1; }

  HRESULT ETD_CALL GetGUID(GUID* g) override { return g ? (*g = guid, S_OK) : E_POINTER; }
  HRESULT ETD_CALL GetName(BSTR* n) override {
    if (!n) return E_POINTER;
    *n = EtdAllocString(name); // the viewer frees it
    return *n ? S_OK : E_OUTOFMEMORY;
  }
  // The name must match the EtdResources entry at the end of the file, and the module handle tells
  // the viewer where to look it up.
  HRESULT ETD_CALL GetIcon(const char16_t** res, void** module) override {
    if (kind != Category) return E_NOTIMPL; // no icon: the viewer shows none
    *res = u"THERMO";
    *module = EtdModuleHandle();
    return S_OK;
  }

  HRESULT ETD_CALL Reserved3() override { return E_NOTIMPL; }
  HRESULT ETD_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT ETD_CALL GetCategoryGUID(GUID* g) override { return g ? (*g = CatGuid, S_OK) : E_POINTER; }
  HRESULT ETD_CALL GetClassGUID(GUID* g) override { return g ? (*g = ClassGuid, S_OK) : E_POINTER; }

  // Accepts exactly one byte, read as a signed temperature, and formats it by hand. For example,
  // byte 0xF6 is -10 and gives "Температура: -10 °C", while byte 0x80 gives -128, the longest
  // case.
  HRESULT ETD_CALL DecodeData(IStream* data, BSTR* text) override {
    STATSTG st;
    if (FAILED(data->Stat(&st, STATFLAG_NONAME)) || st.cbSize != 1) return E_INVALIDARG; // hex instead
    signed char t = 0;
    uint32_t got = 0;
    data->Seek(0, STREAM_SEEK_SET, nullptr); // handed over at the end
    if (FAILED(data->Read(&t, 1, &got)) || got != 1) return E_FAIL;
    char16_t buf[32] = u"Температура: ";
    // 13 is the UTF-16 length of the prefix above; the longest result (prefix, sign, three digits,
    // space, degree sign and C) is 20 units, within the 32-unit buffer.
    int n = 13;
    int v = t;
    if (v < 0) buf[n++] = u'-', v = -v;
    // Hundreds and tens are written only when reached, so 5 prints as "5" and 105 as "105",
    // keeping its inner zero.
    if (v >= 100) buf[n++] = char16_t(u'0' + v / 100);
    if (v >= 10) buf[n++] = char16_t(u'0' + v / 10 % 10);
    buf[n++] = char16_t(u'0' + v % 10);
    buf[n++] = u' ';
    buf[n++] = u'°';
    buf[n++] = u'C';
    *text = EtdAllocString(buf, uint32_t(n));
    return S_OK;
  }
};

// Static objects at namespace scope, whose addresses are handed out directly.
Item Cat(Item::Category, CatGuid, u"Климат");
Item Cls(Item::EvtClass, ClassGuid, u"Датчики");
Item Evt(Item::Event, EventGuid, u"Температура в релейной");

// One collection of one item.
struct List : IEvtListIntf {
  Item* item;
  explicit List(Item* i) : item(i) {}
  // Answers no interface ID at all, IUnknown included.
  HRESULT ETD_CALL QueryInterface(const GUID&, void** ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  uint32_t ETD_CALL AddRef() override { return 2; }
  uint32_t ETD_CALL Release() override { return 1; }
  HRESULT ETD_CALL GetCount(int32_t* c) override { return c ? (*c = 1, S_OK) : E_POINTER; }
  HRESULT ETD_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT ETD_CALL Reserved5() override { return E_NOTIMPL; }
  // Hands out the item's IBaseEvtIntfExt view for index 0 only; counts are constant here, so no
  // reference is added.
  HRESULT ETD_CALL GetItem(int32_t i, IUnknown** out) override {
    if (!out) return E_POINTER;
    if (i != 0) return E_INVALIDARG;
    *out = static_cast<IBaseEvtIntfExt*>(item);
    return S_OK;
  }
};

List Cats(&Cat), Classes(&Cls), Events(&Evt);

} // namespace

ETD_EXPORT HRESULT ETD_CALL GetInterface(const GUID* iid, void** intf) {
  if (!iid || !intf) return E_POINTER;
  *intf = nullptr;
  // The static lists are handed out directly; any other interface ID leaves *intf null, which
  // turns into E_NOINTERFACE below.
  if (*iid == IID_IEvtCatListIntf) *intf = static_cast<IEvtListIntf*>(&Cats);
  else if (*iid == IID_IEvtClassListIntf) *intf = static_cast<IEvtListIntf*>(&Classes);
  else if (*iid == IID_IEvtClassEvtListIntf) *intf = static_cast<IEvtListIntf*>(&Events);
  return *intf ? S_OK : E_NOINTERFACE; // no source classes here
}

// sizeof minus one leaves out the literal's terminating null, so the size covers the XPM text
// only.
ETD_EXPORT const EtdResource EtdResources[] = {
    {u"THERMO", 0, IconXpm, sizeof IconXpm - 1},
    {nullptr, 0, nullptr, 0},
};
