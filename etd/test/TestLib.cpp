// Small definition libraries for the tests: each build (one SCENARIO_* macro)
// gives one library with one way of behaving, sound or not.
#include "etd/kit/EtdKit.h"
#include <climits>

using etdkit::Item;
using etdkit::Kind;
using etdkit::List;

namespace {

// Test GUIDs differ only in their first field: G(1) has Data1 0x7E570001 and G(11) has 0x7E57000B,
// while the rest is shared.
constexpr GUID G(uint32_t n) { return {0x7E570000u + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}}; }

// GUIDs of the two-library pair (also duplicated by DupAll/DupSome).
constexpr GUID A_SRC = G(1), A_CLASS = G(2), A_EV1 = G(3), A_EV2 = G(4);
constexpr GUID B_SRC = G(11), B_CAT1 = G(12), B_CAT2 = G(13), B_EV = G(14);
// No scenario creates items with these GUIDs; events point at them to reference a category and
// class that nothing defines.
constexpr GUID NOWHERE_CAT = G(90), NOWHERE_CLASS = G(91);

const char TestIconXpm[] =
    "/* XPM */\nstatic char* icon[] = {\n\"16 16 2 1\",\n\". c None\",\n\"# c #C02020\",\n"
    "\"################\",\n\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n"
    "\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n"
    "\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n"
    "\"#..............#\",\n\"#..............#\",\n\"#..............#\",\n\"################\"\n};\n";

// Offer switches each of the four lists on or off in GetInterface, and FailAll makes GetInterface
// refuse every request.
struct Library {
  List Lists[4];
  std::vector<Item> Items;
  bool Offer[4] = {true, true, true, true};
  bool FailAll = false;

  // Room for 32 items, more than any scenario adds (at most 8), so emplace_back never reallocates;
  // moving the vector out of Lib's lambda keeps its buffer, so the addresses in Lists stay valid.
  Library() { Items.reserve(32); }
  // List indexes follow GetInterface's order: 0 source classes, 1 categories, 2 event classes, 3
  // events.
  Item& Add(int list, Kind kind, const GUID& g, const char* name) {
    Item& it = Items.emplace_back();
    it.ItemKind = kind;
    it.Guid = g;
    it.Name = etdkit::FromUtf8(name);
    Lists[list].Items.push_back(&it);
    return it;
  }
  // Events go to list 3 and name their category and class by GUID; these need not exist in this
  // library.
  Item& Event(const GUID& g, const char* name, const GUID& cat, const GUID& cls) {
    Item& it = Add(3, Kind::ClassEvt, g, name);
    it.CategoryGuid = cat;
    it.ClassGuid = cls;
    return it;
  }
};

// Reports only the byte count, so 5 bytes give "Данные: 5 байт".
[[maybe_unused]] HRESULT DecodeBytes(const unsigned char*, size_t n, std::u16string& text) {
  text = etdkit::FromUtf8(("Данные: " + std::to_string(n) + " байт").c_str());
  return S_OK;
}
// Fails with a description stored for this thread, which GetErrorDescription then returns once.
[[maybe_unused]] HRESULT DecodeFails(const unsigned char*, size_t, std::u16string&) {
  return etdkit::Fail(E_FAIL, "Данные не разобраны");
}
// Succeeds with an empty text, which becomes an empty BSTR.
[[maybe_unused]] HRESULT DecodeEmpty(const unsigned char*, size_t, std::u16string& text) {
  text.clear();
  return S_OK;
}
// Reads back what the stream holds after a seek to 0, as upper-case hex.
[[maybe_unused]] HRESULT DecodeHex(const unsigned char* d, size_t n, std::u16string& text) {
  // Each byte becomes two digits, high nibble first: 0x3C gives "3C".
  static const char16_t digits[] = u"0123456789ABCDEF";
  text.clear();
  for (size_t i = 0; i < n; ++i) {
    text.push_back(digits[d[i] >> 4]);
    text.push_back(digits[d[i] & 15]);
  }
  return S_OK;
}

// Exactly one SCENARIO_* macro must be defined per build; with none, compilation stops.
void Build(Library& L) {
#if defined(SCENARIO_PAIR_A)
  L.Add(0, Kind::SrcClass, A_SRC, "Класс источников А").IconName = u"TESTICON";
  L.Add(2, Kind::EvtClass, A_CLASS, "Класс событий А").IconName = u"TESTICON";
  // Pair A's events point into pair B's category B_CAT1 and to the undefined NOWHERE pair,
  // covering both a reference across libraries and one that resolves nowhere.
  L.Event(A_EV1, "Событие А1", B_CAT1, A_CLASS);
  L.Event(A_EV2, "Событие А2", NOWHERE_CAT, NOWHERE_CLASS);
#elif defined(SCENARIO_PAIR_B)
  L.Add(0, Kind::SrcClass, B_SRC, "Класс источников Б");
  L.Add(1, Kind::Category, B_CAT1, "Категория Б1").IconName = u"TESTICON";
  L.Add(1, Kind::Category, B_CAT2, "Категория Б2");
  // B's event uses A's event class, the reverse cross reference.
  L.Event(B_EV, "Событие Б", B_CAT2, A_CLASS);
#elif defined(SCENARIO_DUP_SOME)
  // Reuses B_CAT1 from pair B under another name, next to one new category.
  L.Add(1, Kind::Category, B_CAT1, "Категория Б1 (повтор)");
  L.Add(1, Kind::Category, G(21), "Категория В");
#elif defined(SCENARIO_NO_KIND)
  L.Add(1, Kind::Category, G(31), "Исправная категория");
  // NoKind makes QueryInterface refuse the category interface while the base interfaces still
  // answer.
  L.Add(1, Kind::Category, G(32), "Категория без интерфейса вида").NoKind = true;
#elif defined(SCENARIO_NO_BASE)
  L.Add(1, Kind::Category, G(33), "Категория без базового интерфейса").NoBase = true;
#elif defined(SCENARIO_NULL_ITEM)
  L.Add(0, Kind::SrcClass, G(34), "Класс");
  // A null entry in the category list, for which GetItem returns S_OK with a null item.
  L.Lists[1].Items.push_back(nullptr);
#elif defined(SCENARIO_FAIL_AT_2)
  L.Add(0, Kind::SrcClass, G(41), "Класс источников").IconName = u"TESTICON";
  L.Add(1, Kind::Category, G(42), "Категория");
  for (int i = 0; i < 4; ++i) L.Add(2, Kind::EvtClass, G(43 + i), "Класс событий");
  // GetItem at index 2 fails with a stored description, while indexes 0, 1 and 3 still succeed.
  L.Lists[2].FailAt = 2;
#elif defined(SCENARIO_COUNT_MINUS_1)
  L.Add(0, Kind::SrcClass, G(51), "Класс источников");
  L.Add(1, Kind::Category, G(52), "Невидимая категория");
  L.Lists[1].UseCountOverride = true;
  // GetCount reports -1 although one category is stored.
  L.Lists[1].CountOverride = -1;
#elif defined(SCENARIO_ONLY_EVT_CLASSES)
  L.Add(0, Kind::SrcClass, G(61), "Не отдаётся");
  L.Add(2, Kind::EvtClass, G(62), "Класс событий 1");
  L.Add(2, Kind::EvtClass, G(63), "Класс событий 2");
  // The source class is built but list 0 is not offered, so only event classes are handed out.
  L.Offer[0] = L.Offer[1] = L.Offer[3] = false;
#elif defined(SCENARIO_ALL_FAIL)
  // No items at all; GetInterface answers E_NOTIMPL for every interface ID.
  L.FailAll = true;
#elif defined(SCENARIO_HUGE_COUNT)
  L.Add(1, Kind::Category, G(71), "Категория");
  L.Add(1, Kind::Category, G(72), "Категория");
  L.Lists[1].UseCountOverride = true;
  // GetCount claims INT_MAX, yet only indexes 0 and 1 succeed and every other index gives
  // E_INVALIDARG.
  L.Lists[1].CountOverride = INT_MAX;
#elif defined(SCENARIO_BAD_STRINGS)
  // Sound structure, hostile values: the viewer must stay up.
  L.Add(0, Kind::SrcClass, G(81), "Длина за пределами строки").NameMode = 1;
  L.Add(0, Kind::SrcClass, G(82), "Нечётная длина").NameMode = 2;
  L.Add(0, Kind::SrcClass, G(83), "Без завершающего нуля").NameMode = 3;
  L.Add(0, Kind::SrcClass, G(84), "Пустой указатель").NameMode = 4;
  Item& i1 = L.Add(1, Kind::Category, G(85), "Значок без имени");
  i1.IconName = u"TESTICON";
  i1.IconMode = 1;
  Item& i2 = L.Add(1, Kind::Category, G(86), "Значок вне модулей");
  i2.IconName = u"TESTICON";
  i2.IconMode = 2;
  Item& i3 = L.Add(1, Kind::Category, G(87), "Значок без ресурса");
  i3.IconName = u"TESTICON";
  i3.IconMode = 3;
  L.Lists[2].UseCountOverride = true;
  // List 2 holds no items in this scenario, yet its count is INT_MIN.
  L.Lists[2].CountOverride = INT_MIN;
  L.Event(G(88), "Событие без определений", NOWHERE_CAT, NOWHERE_CLASS);
#elif defined(SCENARIO_FAIL_NAME)
  // GetName fails with E_ACCESSDENIED and stores a description for GetErrorDescription.
  L.Add(1, Kind::Category, G(89), "Категория").NameResult = E_ACCESSDENIED;
#elif defined(SCENARIO_DECODERS)
  L.Add(2, Kind::EvtClass, G(101), "Класс событий");
  L.Add(1, Kind::Category, G(102), "Категория");
  L.Event(G(103), "Размер данных", G(102), G(101)).Decoder = DecodeBytes;
  L.Event(G(104), "Отказ декодера", G(102), G(101)).Decoder = DecodeFails;
  L.Event(G(105), "Пустой текст", G(102), G(101)).Decoder = DecodeEmpty;
  // Without a decoder, this event offers no IEvtDataDecoderIntf.
  L.Event(G(106), "Без декодера", G(102), G(101));
  L.Event(G(107), "Шестнадцатеричный вид", G(102), G(101)).Decoder = DecodeHex;
#else
#error no scenario
#endif
}

// Built once on first call; the lambda lets Build fill the library before the static takes the
// result.
Library& Lib() {
  static Library lib = [] {
    Library l;
    Build(l);
    return l;
  }();
  return lib;
}

} // namespace

// The size leaves out the literal's terminating null.
ETD_EXPORT const EtdResource EtdResources[] = {
    {u"TESTICON", 0, TestIconXpm, sizeof TestIconXpm - 1},
    {nullptr, 0, nullptr, 0},
};

ETD_EXPORT HRESULT ETD_CALL GetInterface(const GUID* iid, void** intf) {
  if (!iid || !intf) return E_POINTER;
  *intf = nullptr;
  Library& lib = Lib();
  // FailAll is checked after *intf is cleared, so even a refused call leaves a null output.
  if (lib.FailAll) return E_NOTIMPL;
  const GUID* iids[4] = {&IID_IEvtSrcClassListIntf, &IID_IEvtCatListIntf, &IID_IEvtClassListIntf,
                         &IID_IEvtClassEvtListIntf};
  // Position i in iids matches Lists[i] and Offer[i]; an offered list goes out with a new
  // reference.
  for (int i = 0; i < 4; ++i)
    if (*iid == *iids[i]) return lib.Offer[i] ? etdkit::HandOut(&lib.Lists[i], intf) : E_NOINTERFACE;
  return E_NOINTERFACE;
}

// GetErrorDescription hands out, then clears, the text stored by etdkit::Fail on this thread.
ETDKIT_ERROR_DESCRIPTION_EXPORT

// References the library has handed out and not yet got back.
ETD_EXPORT int EtdTestLiveRefs() { return etdkit::LiveRefs().load(); }
