#pragma once
// The demo content of the railway traffic-control system, shared by the two
// demo definition libraries (etd/demo) and the demo database generator
// (tools/). Plain C++ (no Qt): GUIDs, Russian names (UTF-8), and for events
// the class, the category and the layout of the binary data the generator
// writes and the decoders understand.
//
// The generator puts every definition of this file into the database, the
// hidden ones included (the filter tree shows those only in debug mode), plus
// the DbOnly definitions, which no library defines (the viewer then shows the
// database's own names for them).
//
// Libraries: Lib 1 = "StationObjects.etd" (field objects), Lib 2 =
// "StationSystem.etd" (all categories, controllers, workstations, service).
// Every event of library 1 refers to a category of library 2.
// Two events test unlinked paths: EV_SW_UNKNOWN_CAT has a category only the
// database knows (DB_CAT_ARCHIVE), EV_ORPHAN an event class only the database
// knows (DB_EC_OLD, so it never shows in the filter tree); the generator should
// raise EV_ORPHAN from the sources of DB_SC_OLD.

#include "definitions/etd/EtdContract.h"

namespace demo {

// Binary data of an event (all multi-byte integers little-endian). A decoder
// refuses (E_INVALIDARG: the viewer shows hexadecimal) data whose size does not
// match the layout.
enum class DataLayout : int {
  // No data (0 bytes); the event offers no decoder.
  None = 0,
  // 1..64 arbitrary bytes; no decoder (the viewer shows them as hexadecimal).
  Raw = 1,
  // 2 bytes: [0] new position, [1] previous position. Positions (SwitchPositionNames):
  // 0 не определено, 1 плюс, 2 минус, 3 без контроля.
  // Text: "Положение: плюс (было: минус)".
  SwitchPosition = 2,
  // 2 bytes: [0] aspect (SignalAspectNames: 0 запрещающий, 1 зелёный, 2 жёлтый,
  // 3 два жёлтых, 4 жёлтый мигающий, 5 пригласительный, 6 маневровый, 7 синий),
  // [1] route number, 0 = none.
  // Text: "Показание: зелёный; маршрут 3" (no "; маршрут" part for 0).
  SignalAspect = 3,
  // 3 bytes: [0] state (TrackStateNames: 0 свободна, 1 занята, 2 ложная занятость,
  // 3 нет контроля), [1..2] uint16 train number, 0 = unknown.
  // Text: "Состояние: занята; поезд № 2041" (no train part for 0).
  TrackState = 4,
  // 3 bytes: [0] state (CrossingStateNames: 0 открыт, 1 закрыт, 2 извещение о
  // приближении, 3 неисправен), [1..2] uint16 seconds since the notice.
  // Text: "Состояние: закрыт; время с момента извещения 45 с".
  CrossingState = 5,
  // 5 bytes: [0] quantity (QuantityNames/QuantityUnits: 0 напряжение В, 1 ток А,
  // 2 сопротивление Ом, 3 температура °C, 4 время с), [1..4] int32 value in
  // thousandths of the unit. Text: "Ток: 2,350 А".
  Measurement = 6,
  // 3 bytes: [0..1] uint16 fault code (FaultNames, 1..8; other codes are shown by
  // number), [2] module number. Text: "Код 3: обрыв цепи; модуль 2".
  Fault = 7,
  // 3 bytes or more: [0..1] uint16 command code (CommandNames, 1..10), [2] result
  // (CommandResults: 0 выполнена, 1 отказ, 2 отменена оператором, 3 истекло время
  // ожидания), then the object's name in UTF-8 (may be empty).
  // Text: "Перевод стрелки в плюс [Стрелка 12]: выполнена" (no brackets without a name).
  Command = 8,
  // 0..64 bytes: a UTF-8 text, shown as it is.
  Text = 9,
  // 7 bytes: [0] channel (1 основной, 2 резервный), [1..4] IPv4 address a.b.c.d in
  // this order, [5..6] uint16 port. Text: "Канал: основной; адрес 10.0.1.15:5020".
  Link = 10,
  // 3 bytes: [0] feeder number, [1..2] uint16 voltage in volts.
  // Text: "Фидер 1: 228 В".
  Power = 11,
};

enum class DefKind : int { SourceClass, Category, EvtClass, ClassEvt };

struct SrcClassDef {
  GUID Guid;
  const char* Name;
  const char* SourcePrefix; // the generator names sources Prefix + number (1..SourceCount)
  int SourceCount;
  int Lib;
};
struct CategoryDef {
  GUID Guid;
  const char* Name;
  int Lib;
};
struct EvtClassDef {
  GUID Guid;
  const char* Name;
  GUID SrcClass; // whose sources raise the events of this class
  int Lib;
};
struct EventDef {
  GUID Guid;
  const char* Name;
  GUID EvtClass;
  GUID Category;
  DataLayout Layout;
  int Lib;
  int Weight; // relative frequency for the generator
};
// A definition no library defines: only the database knows it.
struct DbOnlyDef {
  DefKind Kind;
  GUID Guid;
  const char* Name;
  // ClassEvt: its event class; EvtClass: the source class whose sources raise
  // it; otherwise null.
  GUID Class;
  // ClassEvt: its category; otherwise null.
  GUID Category;
  // SourceClass: sources to create (named Prefix + number); otherwise null/0.
  const char* SourcePrefix;
  int SourceCount;
  DataLayout Layout; // ClassEvt: the data to write (no library decodes it)
};

// Value tables of the layouts (index = code).
inline constexpr const char* SwitchPositionNames[] = {"не определено", "плюс", "минус", "без контроля"};
inline constexpr const char* SignalAspectNames[] = {"запрещающий", "зелёный", "жёлтый", "два жёлтых",
                                                    "жёлтый мигающий", "пригласительный", "маневровый", "синий"};
inline constexpr const char* TrackStateNames[] = {"свободна", "занята", "ложная занятость", "нет контроля"};
inline constexpr const char* CrossingStateNames[] = {"открыт", "закрыт", "извещение о приближении", "неисправен"};
inline constexpr const char* QuantityNames[] = {"Напряжение", "Ток", "Сопротивление", "Температура", "Время"};
inline constexpr const char* QuantityUnits[] = {"В", "А", "Ом", "°C", "с"};
inline constexpr const char* FaultNames[] = {"",                            // 0 unused
                                             "перегорание лампы",           // 1
                                             "короткое замыкание",          // 2
                                             "обрыв цепи",                  // 3
                                             "нет питания модуля",          // 4
                                             "ошибка контрольной суммы",    // 5
                                             "перегрев",                    // 6
                                             "заклинивание привода",        // 7
                                             "сбой обмена по шине"};        // 8
inline constexpr const char* CommandNames[] = {"",                            // 0 unused
                                               "Перевод стрелки в плюс",      // 1
                                               "Перевод стрелки в минус",     // 2
                                               "Открытие сигнала",            // 3
                                               "Закрытие сигнала",            // 4
                                               "Установка маршрута",          // 5
                                               "Отмена маршрута",             // 6
                                               "Искусственная разделка",      // 7
                                               "Вспомогательный перевод",     // 8
                                               "Закрытие переезда",           // 9
                                               "Открытие переезда"};          // 10
inline constexpr const char* CommandResults[] = {"выполнена", "отказ", "отменена оператором",
                                                 "истекло время ожидания"};
inline constexpr const char* LinkChannelNames[] = {"", "основной", "резервный"};

// ---- GUID constants ----
inline constexpr GUID SC_SWITCH = {0x448B88DA, 0x7C31, 0x4056, {0x9E, 0xC9, 0xCC, 0x4C, 0x5B, 0x3C, 0x49, 0x24}}; // {448B88DA-7C31-4056-9EC9-CC4C5B3C4924}
inline constexpr GUID SC_SIGNAL = {0x545B7677, 0xA2D7, 0x4354, {0x86, 0x4A, 0x64, 0x06, 0x83, 0x57, 0x1C, 0x83}}; // {545B7677-A2D7-4354-864A-640683571C83}
inline constexpr GUID SC_TRACK = {0x22415029, 0xEC10, 0x4B7C, {0xA2, 0x8B, 0x2F, 0xC2, 0x88, 0x71, 0xED, 0xCF}}; // {22415029-EC10-4B7C-A28B-2FC28871EDCF}
inline constexpr GUID SC_CROSSING = {0x10EE75AF, 0xD7BC, 0x4936, {0xBB, 0x1F, 0x8B, 0xED, 0xC1, 0xD6, 0x1F, 0xF1}}; // {10EE75AF-D7BC-4936-BB1F-8BEDC1D61FF1}
inline constexpr GUID SC_POWER = {0x89627F64, 0x17C9, 0x4750, {0x82, 0x26, 0x8A, 0xA9, 0x8C, 0x84, 0x14, 0x94}}; // {89627F64-17C9-4750-8226-8AA98C841494}
inline constexpr GUID SC_CONTROLLER = {0xB69936F4, 0x3FA7, 0x45ED, {0x8B, 0x96, 0xCE, 0x7F, 0x48, 0x47, 0x2F, 0x86}}; // {B69936F4-3FA7-45ED-8B96-CE7F48472F86}
inline constexpr GUID SC_WORKSTATION = {0xA7AEED9B, 0x1BF4, 0x462C, {0x84, 0x2C, 0xCE, 0xF1, 0x8D, 0x2E, 0xE0, 0x62}}; // {A7AEED9B-1BF4-462C-842C-CEF18D2EE062}
inline constexpr GUID SC_SERVICE = {0x0B89C75F, 0xC01F, 0x472D, {0xB5, 0x6E, 0x5A, 0xC9, 0x82, 0x0E, 0x50, 0x6C}}; // {0B89C75F-C01F-472D-B56E-5AC9820E506C}
inline constexpr GUID CAT_INFO = {0xC02528FC, 0xCE32, 0x4B89, {0x95, 0x62, 0xDA, 0xFA, 0x87, 0x5A, 0xA8, 0xAE}}; // {C02528FC-CE32-4B89-9562-DAFA875AA8AE}
inline constexpr GUID CAT_WARNING = {0x90F9E350, 0x7B45, 0x4AC1, {0x8B, 0x45, 0xDD, 0x60, 0x69, 0x66, 0xA7, 0xE1}}; // {90F9E350-7B45-4AC1-8B45-DD606966A7E1}
inline constexpr GUID CAT_FAULT = {0x543DBC0F, 0x72CA, 0x4F4A, {0xA6, 0x10, 0x87, 0x9B, 0xFE, 0xCA, 0x2D, 0x33}}; // {543DBC0F-72CA-4F4A-A610-879BFECA2D33}
inline constexpr GUID CAT_OPERATOR = {0x86B13776, 0x103C, 0x4DD0, {0x88, 0x96, 0xF6, 0xEF, 0xC1, 0x97, 0xF8, 0xB8}}; // {86B13776-103C-4DD0-8896-F6EFC197F8B8}
inline constexpr GUID CAT_DIAG = {0x92EFA26A, 0xF8BC, 0x4A40, {0xB2, 0x31, 0x24, 0x30, 0x0F, 0x40, 0x20, 0xD5}}; // {92EFA26A-F8BC-4A40-B231-24300F4020D5}
inline constexpr GUID CAT_SYSTEM = {0x7635C995, 0xB578, 0x4129, {0x81, 0x7E, 0x6D, 0xEC, 0x31, 0x1C, 0x55, 0x4B}}; // {7635C995-B578-4129-817E-6DEC311C554B}
inline constexpr GUID CAT_DEBUG = {0x75DAB8E2, 0xF48F, 0x4BBC, {0xB3, 0x7C, 0x08, 0xFC, 0x8F, 0x37, 0x24, 0x32}}; // {75DAB8E2-F48F-4BBC-B37C-08FC8F372432}
inline constexpr GUID CAT_TRACE = {0x1E4AAC42, 0x9C3B, 0x4427, {0x82, 0x2C, 0x90, 0xC2, 0x84, 0x9D, 0xB8, 0xD0}}; // {1E4AAC42-9C3B-4427-822C-90C2849DB8D0}
inline constexpr GUID EC_SWITCH = {0x937970C1, 0x250A, 0x4971, {0xAE, 0x4B, 0xC8, 0x31, 0x63, 0xDD, 0xB3, 0xAA}}; // {937970C1-250A-4971-AE4B-C83163DDB3AA}
inline constexpr GUID EC_SIGNAL = {0xE27BB5F3, 0x5D0F, 0x40AD, {0xB1, 0xB1, 0xBE, 0x0B, 0xEA, 0xAA, 0xA3, 0x66}}; // {E27BB5F3-5D0F-40AD-B1B1-BE0BEAAAA366}
inline constexpr GUID EC_TRACK = {0xFA0D0BB8, 0x6BFF, 0x4099, {0x8C, 0x66, 0xED, 0x8B, 0x16, 0xD2, 0x82, 0x85}}; // {FA0D0BB8-6BFF-4099-8C66-ED8B16D28285}
inline constexpr GUID EC_CROSSING = {0x895C350F, 0x3C6F, 0x46E3, {0xB3, 0x66, 0x2E, 0xA2, 0x8E, 0x3E, 0x73, 0x95}}; // {895C350F-3C6F-46E3-B366-2EA28E3E7395}
inline constexpr GUID EC_POWER = {0x2FFE2DA6, 0x3CC1, 0x4F72, {0xA4, 0xAE, 0x0D, 0x71, 0x38, 0xE7, 0xE6, 0xEA}}; // {2FFE2DA6-3CC1-4F72-A4AE-0D7138E7E6EA}
inline constexpr GUID EC_CONTROLLER = {0x7E64D239, 0x6F78, 0x4D76, {0x94, 0x0E, 0x13, 0x67, 0x50, 0x06, 0xD4, 0xDC}}; // {7E64D239-6F78-4D76-940E-13675006D4DC}
inline constexpr GUID EC_WORKSTATION = {0x7B76B898, 0xA842, 0x4CCA, {0x9C, 0xE2, 0x45, 0x68, 0x7E, 0x63, 0xD6, 0x23}}; // {7B76B898-A842-4CCA-9CE2-45687E63D623}
inline constexpr GUID EC_SERVICE = {0xAFA37F4A, 0xCF8B, 0x4FAF, {0xA1, 0x2E, 0x00, 0xAF, 0x16, 0xC4, 0xDD, 0x01}}; // {AFA37F4A-CF8B-4FAF-A12E-00AF16C4DD01}
inline constexpr GUID EC_DEBUG = {0x65975EBC, 0x182B, 0x4E31, {0xAF, 0x8F, 0x31, 0x77, 0xC4, 0x5D, 0xE1, 0x26}}; // {65975EBC-182B-4E31-AF8F-3177C45DE126}
inline constexpr GUID EV_SW_PLUS = {0x12E8BF89, 0xF947, 0x4939, {0xB6, 0x9A, 0x86, 0x9F, 0xAE, 0xC7, 0xF3, 0x2B}}; // {12E8BF89-F947-4939-B69A-869FAEC7F32B}
inline constexpr GUID EV_SW_MINUS = {0xF1F6D5E5, 0x593A, 0x4EAE, {0xAB, 0xD7, 0xAC, 0x29, 0x26, 0xE0, 0x79, 0xFD}}; // {F1F6D5E5-593A-4EAE-ABD7-AC2926E079FD}
inline constexpr GUID EV_SW_LOST = {0xF1D1B964, 0x0ED6, 0x4A57, {0xB2, 0xAF, 0xB9, 0x84, 0x45, 0x6A, 0x18, 0xB4}}; // {F1D1B964-0ED6-4A57-B2AF-B984456A18B4}
inline constexpr GUID EV_SW_RESTORED = {0xD62BC97D, 0x7D8B, 0x427E, {0x96, 0x3F, 0xD3, 0x5B, 0x43, 0x5D, 0x6F, 0x13}}; // {D62BC97D-7D8B-427E-963F-D35B435D6F13}
inline constexpr GUID EV_SW_LONG = {0x7642B019, 0xFEC1, 0x4A79, {0xB2, 0x20, 0x9A, 0xA8, 0x4C, 0x4E, 0x3E, 0xF8}}; // {7642B019-FEC1-4A79-B220-9AA84C4E3EF8}
inline constexpr GUID EV_SW_CURRENT = {0x21E8ACF4, 0x6968, 0x4A46, {0x82, 0x2A, 0xC2, 0xFB, 0x08, 0x7A, 0xC6, 0xB3}}; // {21E8ACF4-6968-4A46-822A-C2FB087AC6B3}
inline constexpr GUID EV_SIG_OPEN = {0x686B677E, 0xCEE6, 0x4825, {0x8F, 0x2A, 0x10, 0x9F, 0xDD, 0xEC, 0x20, 0x87}}; // {686B677E-CEE6-4825-8F2A-109FDDEC2087}
inline constexpr GUID EV_SIG_CLOSED = {0x52C9ABF7, 0x8488, 0x4356, {0xA6, 0xE0, 0xE9, 0x83, 0x98, 0xE1, 0x47, 0x3A}}; // {52C9ABF7-8488-4356-A6E0-E98398E1473A}
inline constexpr GUID EV_SIG_LAMP = {0x48433F7F, 0x70B6, 0x4924, {0xAC, 0x9D, 0xCE, 0x5D, 0x47, 0x2E, 0x33, 0x63}}; // {48433F7F-70B6-4924-AC9D-CE5D472E3363}
inline constexpr GUID EV_SIG_INVITE = {0x17DE6529, 0x4EB2, 0x4F14, {0xB4, 0x88, 0xC0, 0xB0, 0x5B, 0xAB, 0xAF, 0x99}}; // {17DE6529-4EB2-4F14-B488-C0B05BABAF99}
inline constexpr GUID EV_TC_OCCUPIED = {0xF8B9A637, 0x74A9, 0x46BB, {0x9C, 0x0F, 0x88, 0x07, 0x9E, 0x55, 0xC1, 0x93}}; // {F8B9A637-74A9-46BB-9C0F-88079E55C193}
inline constexpr GUID EV_TC_FREE = {0xB6D51807, 0xA30A, 0x48DA, {0xA8, 0xBD, 0x02, 0xB3, 0x0A, 0x4A, 0xDE, 0x90}}; // {B6D51807-A30A-48DA-A8BD-02B30A4ADE90}
inline constexpr GUID EV_TC_FALSE = {0xE172EBA8, 0xAC74, 0x4DFC, {0xA3, 0xCD, 0xD1, 0x8D, 0x49, 0xED, 0x85, 0x25}}; // {E172EBA8-AC74-4DFC-A3CD-D18D49ED8525}
inline constexpr GUID EV_TC_VOLTAGE = {0x6F266AFA, 0x71CD, 0x4E41, {0x85, 0x53, 0x09, 0x07, 0xD9, 0x2E, 0xE8, 0xE0}}; // {6F266AFA-71CD-4E41-8553-0907D92EE8E0}
inline constexpr GUID EV_LC_CLOSED = {0x1A646F40, 0x8828, 0x467D, {0xBF, 0x56, 0x8F, 0x56, 0x5C, 0x88, 0xBB, 0xAB}}; // {1A646F40-8828-467D-BF56-8F565C88BBAB}
inline constexpr GUID EV_LC_OPENED = {0x98CAD095, 0x6568, 0x44BC, {0xAC, 0xF2, 0x78, 0x9C, 0xFB, 0xD0, 0x9E, 0xB5}}; // {98CAD095-6568-44BC-ACF2-789CFBD09EB5}
inline constexpr GUID EV_LC_BARRIER = {0x6F66B8AC, 0xFCC6, 0x4262, {0xBE, 0x1F, 0x96, 0x5F, 0x01, 0x9F, 0xBB, 0xD9}}; // {6F66B8AC-FCC6-4262-BE1F-965F019FBBD9}
inline constexpr GUID EV_PW_SWITCHOVER = {0x34EDB8FE, 0xAB81, 0x494A, {0x8C, 0x22, 0x7F, 0xF6, 0xA6, 0x9E, 0x51, 0x8C}}; // {34EDB8FE-AB81-494A-8C22-7FF6A69E518C}
inline constexpr GUID EV_PW_LOSS = {0xA8E5E90A, 0xB47B, 0x4EF4, {0xAC, 0xF5, 0xC5, 0xA4, 0x37, 0x61, 0x8F, 0x1E}}; // {A8E5E90A-B47B-4EF4-ACF5-C5A437618F1E}
inline constexpr GUID EV_PW_MEASURE = {0x78525DC4, 0x3F2F, 0x4AF8, {0x9F, 0xEA, 0x97, 0x76, 0xE2, 0x06, 0x30, 0xAC}}; // {78525DC4-3F2F-4AF8-9FEA-9776E20630AC}
inline constexpr GUID EV_CT_START = {0x57D8EE05, 0x637C, 0x497C, {0xA9, 0xF9, 0xF0, 0x3F, 0x92, 0x25, 0xD0, 0x10}}; // {57D8EE05-637C-497C-A9F9-F03F9225D010}
inline constexpr GUID EV_CT_LINK_LOST = {0x768DAE4D, 0xD2E6, 0x4EDA, {0xBD, 0x7A, 0xE7, 0xD5, 0xCE, 0x24, 0xC1, 0x46}}; // {768DAE4D-D2E6-4EDA-BD7A-E7D5CE24C146}
inline constexpr GUID EV_CT_LINK_OK = {0xED391A1A, 0x1956, 0x47AA, {0xA8, 0x0C, 0xA2, 0x0A, 0xB2, 0x49, 0x55, 0x70}}; // {ED391A1A-1956-47AA-A80C-A20AB2495570}
inline constexpr GUID EV_CT_FAULT = {0x266AA696, 0xE23E, 0x4496, {0xA2, 0x7E, 0xD7, 0xF7, 0x15, 0x65, 0xE0, 0x5C}}; // {266AA696-E23E-4496-A27E-D7F71565E05C}
inline constexpr GUID EV_CT_DIAG = {0x0616ACDF, 0x5833, 0x4EA0, {0x97, 0x52, 0xDC, 0xDD, 0xDA, 0x07, 0x69, 0x06}}; // {0616ACDF-5833-4EA0-9752-DCDDDA076906}
inline constexpr GUID EV_CT_DUMP = {0x9BD7AE43, 0x27EE, 0x4438, {0x83, 0xA1, 0xC2, 0xA5, 0x40, 0x51, 0x22, 0x86}}; // {9BD7AE43-27EE-4438-83A1-C2A540512286}
inline constexpr GUID EV_WS_LOGIN = {0xCB0194AA, 0xC395, 0x4329, {0x8C, 0xF0, 0xC1, 0xD9, 0x62, 0xB0, 0x1F, 0x3A}}; // {CB0194AA-C395-4329-8CF0-C1D962B01F3A}
inline constexpr GUID EV_WS_LOGOUT = {0xA4D2F6EE, 0xB9BC, 0x46A9, {0xAA, 0xC3, 0x68, 0x6C, 0xE1, 0x05, 0xA3, 0xEE}}; // {A4D2F6EE-B9BC-46A9-AAC3-686CE105A3EE}
inline constexpr GUID EV_WS_COMMAND = {0x33702E9A, 0x58A2, 0x4C82, {0x85, 0x67, 0x30, 0x1A, 0x7A, 0xE7, 0x33, 0xCD}}; // {33702E9A-58A2-4C82-8567-301A7AE733CD}
inline constexpr GUID EV_WS_RESPONSIBLE = {0x1591802A, 0x02F5, 0x4B8D, {0xB3, 0xAD, 0x58, 0x41, 0x5A, 0xE5, 0x9F, 0xD9}}; // {1591802A-02F5-4B8D-B3AD-58415AE59FD9}
inline constexpr GUID EV_WS_ACK = {0x2D2238F0, 0xA94D, 0x4D81, {0x9B, 0x5D, 0xA6, 0xCF, 0x86, 0x40, 0x0F, 0x77}}; // {2D2238F0-A94D-4D81-9B5D-A6CF86400F77}
inline constexpr GUID EV_WS_TIME = {0xD7E4D3B8, 0x0698, 0x425A, {0x99, 0xFF, 0x3E, 0x4E, 0xB3, 0x13, 0x05, 0xE8}}; // {D7E4D3B8-0698-425A-99FF-3E4EB31305E8}
inline constexpr GUID EV_SV_HEARTBEAT = {0xD4E15445, 0xDD5D, 0x4E98, {0x84, 0xD4, 0xEB, 0xC5, 0x0A, 0xC5, 0xB1, 0xFF}}; // {D4E15445-DD5D-4E98-84D4-EBC50AC5B1FF}
inline constexpr GUID EV_SV_TRACE = {0x21BF344C, 0x7A8F, 0x43EA, {0x83, 0x02, 0xA2, 0x9D, 0x74, 0xC5, 0x83, 0xEA}}; // {21BF344C-7A8F-43EA-8302-A29D74C583EA}
inline constexpr GUID EV_SW_UNKNOWN_CAT = {0x8963DFB8, 0x735D, 0x4FC1, {0x80, 0x31, 0x45, 0x06, 0x64, 0x6B, 0xBA, 0xC1}}; // {8963DFB8-735D-4FC1-8031-4506646BBAC1}
inline constexpr GUID EV_ORPHAN = {0x7F2B154A, 0x5811, 0x4F4B, {0xAA, 0x3A, 0x3D, 0x2A, 0xAA, 0xDB, 0x86, 0x52}}; // {7F2B154A-5811-4F4B-AA3A-3D2AAADB8652}
inline constexpr GUID DB_SC_OLD = {0xDF5E2A90, 0x101D, 0x4005, {0x94, 0x26, 0x40, 0xF5, 0xD8, 0x60, 0xF9, 0x1B}}; // {DF5E2A90-101D-4005-9426-40F5D860F91B}
inline constexpr GUID DB_CAT_ARCHIVE = {0x39EADBCA, 0x41D9, 0x43AE, {0xBF, 0x18, 0xE7, 0xCA, 0xCA, 0xBF, 0xDB, 0xDE}}; // {39EADBCA-41D9-43AE-BF18-E7CACABFDBDE}
inline constexpr GUID DB_EC_OLD = {0xF05C2070, 0x5461, 0x4BA6, {0xAC, 0xDD, 0x7B, 0xDC, 0x83, 0xAA, 0xE8, 0x4C}}; // {F05C2070-5461-4BA6-ACDD-7BDC83AAE84C}
inline constexpr GUID DB_EV_OLD1 = {0x886641B5, 0xF75E, 0x4D4B, {0xA6, 0x13, 0xAF, 0x95, 0x12, 0xEC, 0xAD, 0x40}}; // {886641B5-F75E-4D4B-A613-AF9512ECAD40}
inline constexpr GUID DB_EV_OLD2 = {0xA1603AC3, 0x90B9, 0x4045, {0x98, 0x54, 0x5B, 0xB0, 0xA6, 0xCF, 0x34, 0x5F}}; // {A1603AC3-90B9-4045-9854-5BB0A6CF345F}

inline constexpr SrcClassDef SrcClasses[] = {
  {SC_SWITCH, "Стрелочные переводы", "Стрелка ", 40, 1},
  {SC_SIGNAL, "Светофоры", "Светофор ", 30, 1},
  {SC_TRACK, "Рельсовые цепи", "РЦ ", 50, 1},
  {SC_CROSSING, "Переезды", "Переезд ", 4, 1},
  {SC_POWER, "Устройства электропитания", "Фидер ", 2, 1},
  {SC_CONTROLLER, "Контроллеры", "Контроллер ", 6, 2},
  {SC_WORKSTATION, "АРМ дежурного по станции", "АРМ ДСП ", 2, 2},
  {SC_SERVICE, "Служебные объекты", "Служебный объект ", 2, 2},
};
inline constexpr CategoryDef Categories[] = {
  {CAT_INFO, "Информация", 2},
  {CAT_WARNING, "Предупреждения", 2},
  {CAT_FAULT, "Неисправности", 2},
  {CAT_OPERATOR, "Действия оператора", 2},
  {CAT_DIAG, "Диагностика", 2},
  {CAT_SYSTEM, "Система", 2},
  {CAT_DEBUG, "Отладка", 2},
  {CAT_TRACE, "Трассировка", 2},
};
inline constexpr EvtClassDef EvtClasses[] = {
  {EC_SWITCH, "События стрелок", SC_SWITCH, 1},
  {EC_SIGNAL, "События светофоров", SC_SIGNAL, 1},
  {EC_TRACK, "События рельсовых цепей", SC_TRACK, 1},
  {EC_CROSSING, "События переездов", SC_CROSSING, 1},
  {EC_POWER, "События электропитания", SC_POWER, 1},
  {EC_CONTROLLER, "События контроллеров", SC_CONTROLLER, 2},
  {EC_WORKSTATION, "События АРМ", SC_WORKSTATION, 2},
  {EC_SERVICE, "Служебные события", SC_SERVICE, 2},
  {EC_DEBUG, "Отладочные события", SC_SERVICE, 2},
};
inline constexpr EventDef Events[] = {
  {EV_SW_PLUS, "Стрелка переведена в плюс", EC_SWITCH, CAT_INFO, DataLayout::SwitchPosition, 1, 20},
  {EV_SW_MINUS, "Стрелка переведена в минус", EC_SWITCH, CAT_INFO, DataLayout::SwitchPosition, 1, 20},
  {EV_SW_LOST, "Потеря контроля стрелки", EC_SWITCH, CAT_FAULT, DataLayout::SwitchPosition, 1, 3},
  {EV_SW_RESTORED, "Восстановление контроля стрелки", EC_SWITCH, CAT_INFO, DataLayout::SwitchPosition, 1, 3},
  {EV_SW_LONG, "Длительный перевод стрелки", EC_SWITCH, CAT_WARNING, DataLayout::Measurement, 1, 2},
  {EV_SW_CURRENT, "Ток перевода стрелки", EC_SWITCH, CAT_DIAG, DataLayout::Measurement, 1, 6},
  {EV_SIG_OPEN, "Светофор открыт", EC_SIGNAL, CAT_INFO, DataLayout::SignalAspect, 1, 20},
  {EV_SIG_CLOSED, "Светофор закрыт", EC_SIGNAL, CAT_INFO, DataLayout::SignalAspect, 1, 20},
  {EV_SIG_LAMP, "Перегорание нити лампы", EC_SIGNAL, CAT_FAULT, DataLayout::Fault, 1, 2},
  {EV_SIG_INVITE, "Включён пригласительный сигнал", EC_SIGNAL, CAT_WARNING, DataLayout::SignalAspect, 1, 2},
  {EV_TC_OCCUPIED, "Рельсовая цепь занята", EC_TRACK, CAT_INFO, DataLayout::TrackState, 1, 30},
  {EV_TC_FREE, "Рельсовая цепь свободна", EC_TRACK, CAT_INFO, DataLayout::TrackState, 1, 30},
  {EV_TC_FALSE, "Ложная занятость рельсовой цепи", EC_TRACK, CAT_FAULT, DataLayout::TrackState, 1, 2},
  {EV_TC_VOLTAGE, "Напряжение на путевом реле", EC_TRACK, CAT_DIAG, DataLayout::Measurement, 1, 8},
  {EV_LC_CLOSED, "Переезд закрыт", EC_CROSSING, CAT_INFO, DataLayout::CrossingState, 1, 6},
  {EV_LC_OPENED, "Переезд открыт", EC_CROSSING, CAT_INFO, DataLayout::CrossingState, 1, 6},
  {EV_LC_BARRIER, "Неисправность шлагбаума", EC_CROSSING, CAT_FAULT, DataLayout::Fault, 1, 1},
  {EV_PW_SWITCHOVER, "Переключение фидеров", EC_POWER, CAT_WARNING, DataLayout::Power, 1, 1},
  {EV_PW_LOSS, "Пропадание напряжения фидера", EC_POWER, CAT_FAULT, DataLayout::Power, 1, 1},
  {EV_PW_MEASURE, "Напряжение фидера", EC_POWER, CAT_DIAG, DataLayout::Power, 1, 4},
  {EV_CT_START, "Контроллер запущен", EC_CONTROLLER, CAT_SYSTEM, DataLayout::Text, 2, 1},
  {EV_CT_LINK_LOST, "Потеря связи с контроллером", EC_CONTROLLER, CAT_FAULT, DataLayout::Link, 2, 2},
  {EV_CT_LINK_OK, "Связь с контроллером восстановлена", EC_CONTROLLER, CAT_INFO, DataLayout::Link, 2, 2},
  {EV_CT_FAULT, "Отказ модуля контроллера", EC_CONTROLLER, CAT_FAULT, DataLayout::Fault, 2, 1},
  {EV_CT_DIAG, "Диагностика контроллера", EC_CONTROLLER, CAT_DIAG, DataLayout::Measurement, 2, 4},
  {EV_CT_DUMP, "Дамп памяти контроллера", EC_CONTROLLER, CAT_DIAG, DataLayout::Raw, 2, 1},
  {EV_WS_LOGIN, "Вход оператора", EC_WORKSTATION, CAT_OPERATOR, DataLayout::Text, 2, 2},
  {EV_WS_LOGOUT, "Выход оператора", EC_WORKSTATION, CAT_OPERATOR, DataLayout::Text, 2, 2},
  {EV_WS_COMMAND, "Команда оператора", EC_WORKSTATION, CAT_OPERATOR, DataLayout::Command, 2, 10},
  {EV_WS_RESPONSIBLE, "Ответственная команда", EC_WORKSTATION, CAT_OPERATOR, DataLayout::Command, 2, 2},
  {EV_WS_ACK, "Квитирование неисправности", EC_WORKSTATION, CAT_OPERATOR, DataLayout::None, 2, 2},
  {EV_WS_TIME, "Коррекция времени", EC_WORKSTATION, CAT_SYSTEM, DataLayout::Text, 2, 1},
  {EV_SV_HEARTBEAT, "Контроль работы службы", EC_SERVICE, CAT_DEBUG, DataLayout::None, 2, 2},
  {EV_SV_TRACE, "Трассировка обмена", EC_DEBUG, CAT_TRACE, DataLayout::Raw, 2, 2},
  {EV_SW_UNKNOWN_CAT, "Перевод стрелки на макете", EC_SWITCH, DB_CAT_ARCHIVE, DataLayout::SwitchPosition, 1, 1},
  {EV_ORPHAN, "Событие без класса", DB_EC_OLD, CAT_SYSTEM, DataLayout::Text, 2, 1},
};
inline constexpr DbOnlyDef DbOnly[] = {
  {DefKind::SourceClass, DB_SC_OLD, "Устройства, снятые с эксплуатации", {}, {}, "Старое устройство ", 3, DataLayout::None},
  {DefKind::Category, DB_CAT_ARCHIVE, "Архивные", {}, {}, nullptr, 0, DataLayout::None},
  {DefKind::EvtClass, DB_EC_OLD, "События снятых устройств", DB_SC_OLD, {}, nullptr, 0, DataLayout::None},
  {DefKind::ClassEvt, DB_EV_OLD1, "Снятое с эксплуатации событие", DB_EC_OLD, DB_CAT_ARCHIVE, nullptr, 0, DataLayout::Raw},
  {DefKind::ClassEvt, DB_EV_OLD2, "Устаревшая команда", EC_WORKSTATION, CAT_OPERATOR, nullptr, 0, DataLayout::Command},
};

// The GUIDs the filter tree hides unless in debug mode.
inline constexpr GUID HiddenSrcClasses[] = {SC_SERVICE};
inline constexpr GUID HiddenCategories[] = {CAT_DEBUG, CAT_TRACE};
inline constexpr GUID HiddenEvtClasses[] = {EC_SERVICE, EC_DEBUG};

// File names of the two demo libraries (index = Lib - 1).
inline constexpr const char* LibFileNames[] = {"StationObjects.etd", "StationSystem.etd"};

} // namespace demo
