// The demo definition library of the station's traffic-control system. Built
// twice: DEMO_LIB=1 gives the field objects, DEMO_LIB=2 the system part (all
// categories, controllers, workstations, service definitions). Content and
// data layouts come from DemoCatalog.h, shared with the demo database generator.
#include "etd/demo/DemoCatalog.h"
#include "etd/demo/DemoIcons.h"
#include "etd/kit/EtdKit.h"
#include <cstdio>
#include <string>

#ifndef DEMO_LIB
#error DEMO_LIB must be 1 or 2
#endif

using namespace demo;
using etdkit::FromUtf8;

namespace {

// ---------------------------------------------------------------------------
// Decoders, one per data layout (see DemoCatalog.h for the byte layouts).

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Like U16, reads the bytes little-endian, then reinterprets them as signed: bytes FF FF FF FF
// give -1, and bytes 10 27 00 00 give 10000.
int32_t I32(const unsigned char* p) { return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)); }

// Bounds-checked lookup in a catalog name table: a code at or past the table's length yields
// nullptr instead of reading past the array, so decoders can pass raw payload bytes straight in.
template <size_t N> const char* NameOf(const char* const (&table)[N], unsigned code) {
  return code < N ? table[code] : nullptr;
}

// Falls back to the numeric code when the table has no name or an empty one, so an unknown code 7
// still shows as "код 7" rather than failing the decode.
std::string CodeText(const char* name, unsigned code) {
  if (name && *name) return name;
  return "код " + std::to_string(code);
}

// Shared tail of every decoder: converts the UTF-8 result to UTF-16 and reports success.
HRESULT Done(const std::string& utf8, std::u16string& text) {
  text = FromUtf8(utf8.c_str());
  return S_OK;
}

// Two bytes: the current position code, then the previous one, each looked up on its own.
HRESULT DecodeSwitch(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 2) return E_INVALIDARG;
  return Done("Положение: " + CodeText(NameOf(SwitchPositionNames, d[0]), d[0]) + " (было: " +
                  CodeText(NameOf(SwitchPositionNames, d[1]), d[1]) + ")",
              text);
}

// Byte 0 is the aspect code; byte 1 is a route number, where zero means no route and is omitted,
// so {2, 0} gives only the aspect.
HRESULT DecodeSignal(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 2) return E_INVALIDARG;
  std::string s = "Показание: " + CodeText(NameOf(SignalAspectNames, d[0]), d[0]);
  if (d[1]) s += "; маршрут " + std::to_string(d[1]);
  return Done(s, text);
}

// Byte 0 is the state code and bytes 1-2 a little-endian train number; 0 means no numbered train,
// and the suffix is dropped.
HRESULT DecodeTrack(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 3) return E_INVALIDARG;
  std::string s = "Состояние: " + CodeText(NameOf(TrackStateNames, d[0]), d[0]);
  if (uint16_t train = U16(d + 1)) s += "; поезд № " + std::to_string(train);
  return Done(s, text);
}

// Byte 0 is the crossing state and bytes 1-2 the seconds since notification, printed even when
// zero.
HRESULT DecodeCrossing(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 3) return E_INVALIDARG;
  return Done("Состояние: " + CodeText(NameOf(CrossingStateNames, d[0]), d[0]) + "; время с момента извещения " +
                  std::to_string(U16(d + 1)) + " с",
              text);
}

// Unlike the other decoders, an unknown quantity code is refused so the viewer falls back to hex;
// QuantityUnits is indexed by the same code only after that check.
HRESULT DecodeMeasurement(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 5) return E_INVALIDARG;
  const char* q = NameOf(QuantityNames, d[0]);
  if (!q) return E_INVALIDARG;
  const int32_t v = I32(d + 1);
  // The magnitude is taken in 64 bits so that INT32_MIN, -2147483648, still negates to a positive
  // 2147483648.
  const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
  char num[32];
  // The value is in thousandths, printed with a comma and three fraction digits: -1500 gives
  // "-1,500" and 42 gives "0,042".
  std::snprintf(num, sizeof num, "%s%lld,%03lld", v < 0 ? "-" : "", (long long)(a / 1000), (long long)(a % 1000));
  return Done(std::string(q) + ": " + num + " " + QuantityUnits[d[0]], text);
}

// Bytes 0-1 are a little-endian fault code and byte 2 the module number; the number is always
// shown, and a name is appended only when the table has a non-empty one.
HRESULT DecodeFault(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 3) return E_INVALIDARG;
  const uint16_t code = U16(d);
  const char* name = NameOf(FaultNames, code);
  std::string s = "Код " + std::to_string(code);
  if (name && *name) s += std::string(": ") + name;
  s += "; модуль " + std::to_string(d[2]);
  return Done(s, text);
}

// At least three bytes: command code, result code, then an optional tail of any length shown
// verbatim in brackets. For example, {5, 0, 1, 'A', 'B'} gives the name of command 5, then "
// [AB]", then the name of result 1.
HRESULT DecodeCommand(const unsigned char* d, size_t n, std::u16string& text) {
  if (n < 3) return E_INVALIDARG;
  const uint16_t code = U16(d);
  const char* name = NameOf(CommandNames, code);
  std::string s = name && *name ? std::string(name) : "Команда " + std::to_string(code);
  if (n > 3) s += " [" + std::string(reinterpret_cast<const char*>(d + 3), n - 3) + "]";
  s += ": " + CodeText(NameOf(CommandResults, d[2]), d[2]);
  return Done(s, text);
}

// The whole payload is taken as UTF-8 text; any length, zero included, is accepted.
HRESULT DecodeText(const unsigned char* d, size_t n, std::u16string& text) {
  return Done(std::string(reinterpret_cast<const char*>(d), n), text);
}

HRESULT DecodeLink(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 7) return E_INVALIDARG;
  char addr[48];
  std::snprintf(addr, sizeof addr, "%u.%u.%u.%u:%u", d[1], d[2], d[3], d[4], unsigned(U16(d + 5)));
  return Done("Канал: " + CodeText(NameOf(LinkChannelNames, d[0]), d[0]) + "; адрес " + addr, text);
}

// Three bytes: the feeder number, then a little-endian voltage.
HRESULT DecodePower(const unsigned char* d, size_t n, std::u16string& text) {
  if (n != 3) return E_INVALIDARG;
  return Done("Фидер " + std::to_string(d[0]) + ": " + std::to_string(U16(d + 1)) + " В", text);
}

// Maps each catalog layout to its decoder; a null result makes etdkit::Item withhold
// IEvtDataDecoderIntf for that event.
etdkit::DecodeFn DecoderOf(DataLayout layout) {
  switch (layout) {
  case DataLayout::SwitchPosition: return DecodeSwitch;
  case DataLayout::SignalAspect: return DecodeSignal;
  case DataLayout::TrackState: return DecodeTrack;
  case DataLayout::CrossingState: return DecodeCrossing;
  case DataLayout::Measurement: return DecodeMeasurement;
  case DataLayout::Fault: return DecodeFault;
  case DataLayout::Command: return DecodeCommand;
  case DataLayout::Text: return DecodeText;
  case DataLayout::Link: return DecodeLink;
  case DataLayout::Power: return DecodePower;
  default: return nullptr; // None, Raw: the viewer shows hexadecimal
  }
}

// ---------------------------------------------------------------------------
// Icons: resource names are the catalog's constant names.

struct IconDef {
  GUID Guid;
  // Resource name matching an EtdResources entry, handed out by GetIcon.
  const char16_t* Name;
};

// Pairs a GUID constant with its own name as a UTF-16 literal: ICON(SC_SWITCH) becomes {SC_SWITCH,
// u"SC_SWITCH"}, the same name RES gives the resource below.
#define ICON(id) {id, u## #id}
const IconDef IconDefs[] = {
    ICON(SC_SWITCH), ICON(SC_SIGNAL), ICON(SC_TRACK), ICON(SC_CROSSING), ICON(SC_POWER),
    ICON(SC_CONTROLLER), ICON(SC_WORKSTATION), ICON(SC_SERVICE),
    ICON(CAT_INFO), ICON(CAT_WARNING), ICON(CAT_FAULT), ICON(CAT_OPERATOR), ICON(CAT_DIAG),
    ICON(CAT_SYSTEM), ICON(CAT_DEBUG), ICON(CAT_TRACE),
    ICON(EC_SWITCH), ICON(EC_SIGNAL), ICON(EC_TRACK), ICON(EC_CROSSING), ICON(EC_POWER),
    ICON(EC_CONTROLLER), ICON(EC_WORKSTATION), ICON(EC_SERVICE), ICON(EC_DEBUG),
};
#undef ICON

// Linear search; a GUID missing from the table gives nullptr, and an item with no icon name
// answers E_NOINTERFACE for IBaseEvtIntfExt and E_NOTIMPL from GetIcon.
const char16_t* IconFor(const GUID& g) {
  for (const IconDef& d : IconDefs)
    if (d.Guid == g) return d.Name;
  return nullptr;
}

// Holds only the catalog rows whose Lib field equals this build's DEMO_LIB, so the two builds
// expose different rows of the same catalog.
struct Library {
  etdkit::List Lists[4]; // source classes, categories, event classes, events
  std::vector<etdkit::Item> Items;

  Library() {
    size_t n = 0;
    // Counts the rows first so the reserve below is exact; emplace_back then never reallocates,
    // and the Item addresses pushed into the lists stay valid.
    for (auto& d : SrcClasses) n += d.Lib == DEMO_LIB;
    for (auto& d : Categories) n += d.Lib == DEMO_LIB;
    for (auto& d : EvtClasses) n += d.Lib == DEMO_LIB;
    for (auto& d : Events) n += d.Lib == DEMO_LIB;
    Items.reserve(n); // the lists keep pointers into it
    // Appends an item and registers its address in the given list; indexes 0 to 3 follow the order
    // in which GetInterface maps interface IDs.
    auto add = [&](int list, etdkit::Kind kind, const GUID& g, const char* name) -> etdkit::Item& {
      etdkit::Item& it = Items.emplace_back();
      it.ItemKind = kind;
      it.Guid = g;
      it.Name = FromUtf8(name);
      it.IconName = IconFor(g);
      Lists[list].Items.push_back(&it);
      return it;
    };
    for (auto& d : SrcClasses)
      if (d.Lib == DEMO_LIB) add(0, etdkit::Kind::SrcClass, d.Guid, d.Name);
    for (auto& d : Categories)
      if (d.Lib == DEMO_LIB) add(1, etdkit::Kind::Category, d.Guid, d.Name);
    for (auto& d : EvtClasses)
      if (d.Lib == DEMO_LIB) add(2, etdkit::Kind::EvtClass, d.Guid, d.Name);
    for (auto& d : Events)
      if (d.Lib == DEMO_LIB) {
        // Events also carry their category and event-class GUIDs and the decoder for their data
        // layout.
        etdkit::Item& it = add(3, etdkit::Kind::ClassEvt, d.Guid, d.Name);
        it.CategoryGuid = d.Category;
        it.ClassGuid = d.EvtClass;
        it.Decoder = DecoderOf(d.Layout);
      }
  }
};

// Built on first use as a function-local static, whose initialisation C++ runs once even under
// concurrent calls.
Library& Lib() {
  static Library lib;
  return lib;
}

} // namespace

// The module's pictures, found by GetIcon's resource names.
#define RES(id) {u## #id, 0, Icon_##id, sizeof(Icon_##id) - 1}
// Each entry's size is sizeof minus one, leaving out the array's final byte; the all-null entry
// ends the table.
ETD_EXPORT const EtdResource EtdResources[] = {
    RES(SC_SWITCH), RES(SC_SIGNAL), RES(SC_TRACK), RES(SC_CROSSING), RES(SC_POWER),
    RES(SC_CONTROLLER), RES(SC_WORKSTATION), RES(SC_SERVICE),
    RES(CAT_INFO), RES(CAT_WARNING), RES(CAT_FAULT), RES(CAT_OPERATOR), RES(CAT_DIAG),
    RES(CAT_SYSTEM), RES(CAT_DEBUG), RES(CAT_TRACE),
    RES(EC_SWITCH), RES(EC_SIGNAL), RES(EC_TRACK), RES(EC_CROSSING), RES(EC_POWER),
    RES(EC_CONTROLLER), RES(EC_WORKSTATION), RES(EC_SERVICE), RES(EC_DEBUG),
    {nullptr, 0, nullptr, 0},
};
#undef RES

// Hands out the matching list with a fresh reference through HandOut; any other interface ID
// clears the output and returns E_NOINTERFACE.
ETD_EXPORT HRESULT ETD_CALL GetInterface(const GUID* iid, void** intf) {
  if (!iid || !intf) return E_POINTER;
  Library& lib = Lib();
  if (*iid == IID_IEvtSrcClassListIntf) return etdkit::HandOut(&lib.Lists[0], intf);
  if (*iid == IID_IEvtCatListIntf) return etdkit::HandOut(&lib.Lists[1], intf);
  if (*iid == IID_IEvtClassListIntf) return etdkit::HandOut(&lib.Lists[2], intf);
  if (*iid == IID_IEvtClassEvtListIntf) return etdkit::HandOut(&lib.Lists[3], intf);
  *intf = nullptr;
  return E_NOINTERFACE;
}

// Adds GetErrorDescription, which returns this thread's last etdkit::Fail text once, and S_FALSE
// when none is pending.
ETDKIT_ERROR_DESCRIPTION_EXPORT
