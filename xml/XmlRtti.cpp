/*
 * Maps an object's Qt properties onto a TXmlElement tree and back. WriteObject and ReadObject walk
 * the same properties in the same order, and Classify sorts each meta type into a kind that
 * decides between an attribute, a child element or nothing. Arrays use a count attribute plus
 * indexed item names and recurse for nested arrays and objects. After the properties, the handlers
 * in a shared registry run for every class the object inherits; the string-list handler is
 * registered during static initialization. The file helpers wrap the tree with a fixed header on
 * save and parse it back on load.
 */
#include "xml/XmlRtti.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSequentialIterable>
#include <algorithm>
#include <limits>

namespace {

// Count attribute of an array element; when present on read, it fixes the array length and item
// indices outside it are ignored.
const QString CountAttr = QStringLiteral("_COUNT_");
// Item names are this prefix plus a decimal index, e.g. "_ELEMENT_3"; ElementIndex parses the
// suffix back.
const QString ElementPrefix = QStringLiteral("_ELEMENT_");

// Arrays larger than this in a file are refused rather than allocated.
constexpr qint64 MaxArrayCount = 1 << 20;

// Both pointers can be replaced through SetXmlAnsiConversion; QByteArray values pass through
// g_fromAnsi when written and g_toAnsi when read.
QString (*g_fromAnsi)(const QByteArray&) = [](const QByteArray& b) { return QString::fromLocal8Bit(b); };
QByteArray (*g_toAnsi)(const QString&) = [](const QString& s) { return s.toLocal8Bit(); };

// Reader and Writer may each be empty; WriteObject and ReadObject check each one before calling
// it.
struct THandlerEntry {
  const QMetaObject* Cls;
  TXmlHandler Reader;
  TXmlHandler Writer;
};

// A function-local static, so stringsRegistrar's constructor finds the vector already built
// whatever the static initialization order.
std::vector<THandlerEntry>& Registry()
{
  static std::vector<THandlerEntry> handlers;
  return handlers;
}

// None marks types skipped in both directions; Int and Int64 split integers by storage width; Ansi
// is QByteArray, Wide is QString.
enum class TKind { None, Int, Int64, Bool, Enum, Flags, Float, Ansi, Wide, Variant, Object, Array };

// Enum is filled only for the Enum and Flags kinds; Unsigned selects zero- or sign-extension in
// RawGet and the parser in ParseInteger.
struct TTypeInfo {
  TKind Kind = TKind::None;
  bool Unsigned = false;
  QMetaEnum Enum;
};

// Scalar kinds become attributes; Flags, Object and Array become child elements.
bool IsScalar(TKind k)
{
  return k != TKind::None && k != TKind::Flags && k != TKind::Object && k != TKind::Array;
}

// Matches the type name against "Scope::Name", or against "QFlags<Scope::EnumName>" for a flag,
// over the enumerators of the type's own meta object; a type without a meta object never matches.
bool FindEnum(QMetaType mt, QMetaEnum& out)
{
  const QMetaObject* mo = mt.metaObject();
  if (!mo) return false;
  const QByteArray name = mt.name();
  for (int i = 0; i < mo->enumeratorCount(); ++i) {
    QMetaEnum e = mo->enumerator(i);
    const QByteArray scope = e.scope();
    if (name == scope + "::" + e.name() ||
        (e.isFlag() && name == "QFlags<" + scope + "::" + e.enumName() + ">")) {
      out = e;
      return true;
    }
  }
  return false;
}

// long and ulong count as Int64 only where they are 8 bytes wide. Types that match nothing here,
// such as maps, keep kind None.
TTypeInfo Classify(QMetaType mt)
{
  TTypeInfo ti;
  switch (mt.id()) {
  case QMetaType::Bool: ti.Kind = TKind::Bool; return ti;
  case QMetaType::Int: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar:
    ti.Kind = TKind::Int; return ti;
  case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::QChar:
  case QMetaType::Char16: case QMetaType::Char32:
    ti.Kind = TKind::Int; ti.Unsigned = true; return ti;
  case QMetaType::LongLong: case QMetaType::Long:
    ti.Kind = mt.sizeOf() == 8 ? TKind::Int64 : TKind::Int; return ti;
  case QMetaType::ULongLong: case QMetaType::ULong:
    ti.Kind = mt.sizeOf() == 8 ? TKind::Int64 : TKind::Int; ti.Unsigned = true; return ti;
  case QMetaType::Float: case QMetaType::Double: ti.Kind = TKind::Float; return ti;
  case QMetaType::QByteArray: ti.Kind = TKind::Ansi; return ti;
  case QMetaType::QString: ti.Kind = TKind::Wide; return ti;
  case QMetaType::QVariant: ti.Kind = TKind::Variant; return ti;
  default: break;
  }
  if (mt.flags() & QMetaType::PointerToQObject) {
    ti.Kind = TKind::Object;
  } else if (mt.flags() & QMetaType::IsEnumeration) {
    ti.Unsigned = mt.flags() & QMetaType::IsUnsignedEnumeration;
    if (FindEnum(mt, ti.Enum))
      ti.Kind = ti.Enum.isFlag() ? TKind::Flags : TKind::Enum;
    else if (mt.sizeOf() <= 8)
      ti.Kind = mt.sizeOf() == 8 ? TKind::Int64 : TKind::Int; // an enum Qt knows no names of
  } else if (QMetaType::canView(mt, QMetaType::fromType<QSequentialIterable>())) {
    ti.Kind = TKind::Array;
  }
  return ti;
}

// A property that is an enum carries its own QMetaEnum, so no name matching is needed; flags are
// treated as unsigned and plain enums as signed.
TTypeInfo PropertyInfo(const QMetaProperty& p)
{
  if (p.isEnumType()) {
    TTypeInfo ti;
    ti.Enum = p.enumerator();
    ti.Kind = p.isFlagType() ? TKind::Flags : TKind::Enum;
    ti.Unsigned = ti.Kind == TKind::Flags;
    return ti;
  }
  return Classify(p.metaType());
}

// Integral values (enums, flags and characters included) by their storage size.
qint64 RawGet(const QVariant& v, bool isUnsigned)
{
  const void* d = v.constData();
  // Reads storage by size and widens it; e.g. a 1-byte value holding 0xFF yields 255 when unsigned
  // and -1 when signed. Other sizes read as 0.
  switch (v.metaType().sizeOf()) {
  case 1: return isUnsigned ? qint64(*static_cast<const quint8*>(d)) : qint64(*static_cast<const qint8*>(d));
  case 2: return isUnsigned ? qint64(*static_cast<const quint16*>(d)) : qint64(*static_cast<const qint16*>(d));
  case 4: return isUnsigned ? qint64(*static_cast<const quint32*>(d)) : qint64(*static_cast<const qint32*>(d));
  // The 8 bytes are taken as is; an unsigned value above the qint64 maximum comes back negative,
  // and ScalarText casts it back to quint64.
  case 8: return *static_cast<const qint64*>(d);
  default: return 0;
  }
}

// Stores the low bytes of x into a default value of the type, so 300 written into a 1-byte type
// becomes 44; sizes other than 1, 2, 4 or 8 keep the default.
QVariant RawMake(QMetaType mt, qint64 x)
{
  QVariant v(mt);
  void* d = v.data();
  switch (mt.sizeOf()) {
  case 1: *static_cast<quint8*>(d) = quint8(x); break;
  case 2: *static_cast<quint16*>(d) = quint16(x); break;
  case 4: *static_cast<quint32*>(d) = quint32(x); break;
  case 8: *static_cast<qint64*>(d) = x; break;
  default: break;
  }
  return v;
}

// Default locale without group separators, so 12345 is never written as "12,345".
QLocale NumberLocale()
{
  QLocale loc;
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc;
}

// The C form is tried first, then the locale's. A wide unsigned value is parsed as quint64 and its
// bits kept in qint64. For 32-bit slots the accepted range runs from -2147483648 to 4294967295, so
// "4294967295" stored by RawMake into an int reads back as -1.
qint64 ParseInteger(const QString& text, const QString& name, bool wide, bool isUnsigned)
{
  bool ok = false;
  qint64 v = 0;
  if (wide && isUnsigned) {
    quint64 u = text.trimmed().toULongLong(&ok);
    if (!ok) u = NumberLocale().toULongLong(text.trimmed(), &ok);
    v = qint64(u);
  } else {
    v = text.trimmed().toLongLong(&ok);
    if (!ok) v = NumberLocale().toLongLong(text.trimmed(), &ok);
    // A 32-bit slot takes what either a signed or an unsigned writer may have produced.
    if (ok && !wide && (v < std::numeric_limits<qint32>::min() || v > qint64(std::numeric_limits<quint32>::max())))
      ok = false;
  }
  // The message quotes the bad text and the attribute name.
  if (!ok)
    throw EXmlConvertError(QStringLiteral("Значение \"%1\" атрибута \"%2\" не является целым числом").arg(text, name));
  return v;
}

// The locale form is tried first, then the C form.
double ParseFloat(const QString& text, const QString& name)
{
  bool ok = false;
  double v = NumberLocale().toDouble(text.trimmed(), &ok);
  if (!ok) v = text.trimmed().toDouble(&ok);
  if (!ok)
    throw EXmlConvertError(QStringLiteral("Значение \"%1\" атрибута \"%2\" не является числом").arg(text, name));
  return v;
}

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// Any text other than "false" in some letter case reads as true, including empty text.
bool BoolFromText(const QString& s) { return s.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0; }

// Text of a scalar value. An array element that is unsigned is written unsigned;
// a property of up to 32 bits is written as a signed 32-bit number.
QString ScalarText(const TTypeInfo& ti, const QVariant& v, bool asElement)
{
  // For Int, a quint32 holding 0xFFFFFFFF is written "-1" as a property and "4294967295" as an
  // array item; ParseInteger accepts both.
  switch (ti.Kind) {
  case TKind::Int: {
    const qint64 raw = RawGet(v, ti.Unsigned);
    return asElement ? QString::number(raw) : QString::number(qint32(quint32(raw)));
  }
  case TKind::Int64:
    return ti.Unsigned ? QString::number(quint64(RawGet(v, true))) : QString::number(RawGet(v, false));
  case TKind::Bool: return BoolText(v.toBool());
  case TKind::Enum: {
    const qint64 raw = RawGet(v, ti.Unsigned);
    // A value with no key is written as its number; on read no key matches a number, so the target
    // keeps its value.
    const char* key = ti.Enum.valueToKey(int(raw));
    return key ? QString::fromLatin1(key) : QString::number(raw);
  }
  // Up to 15 significant digits, in 'g' format and the current locale.
  case TKind::Float: return NumberLocale().toString(v.toDouble(), 'g', 15);
  case TKind::Ansi: return g_fromAnsi(v.toByteArray());
  case TKind::Wide: return v.toString();
  case TKind::Variant: return v.toString();
  default: return QString();
  }
}

// Value of a scalar read from text; an invalid variant means "leave unchanged".
QVariant ScalarFromText(const TTypeInfo& ti, QMetaType mt, const QString& text, const QString& name)
{
  // Float results become float for a float slot and double otherwise; an unmatched enum name gives
  // an invalid variant.
  switch (ti.Kind) {
  case TKind::Int: return RawMake(mt, ParseInteger(text, name, false, ti.Unsigned));
  case TKind::Int64: return RawMake(mt, ParseInteger(text, name, true, ti.Unsigned));
  case TKind::Bool: return QVariant(BoolFromText(text));
  case TKind::Enum:
    // The first key equal to the text without regard to ASCII case wins.
    for (int i = 0; i < ti.Enum.keyCount(); ++i)
      if (text.compare(QLatin1String(ti.Enum.key(i)), Qt::CaseInsensitive) == 0)
        return RawMake(mt, ti.Enum.value(i));
    return QVariant();
  case TKind::Float: {
    const double d = ParseFloat(text, name);
    return mt.id() == QMetaType::Float ? QVariant(float(d)) : QVariant(d);
  }
  case TKind::Ansi: return QVariant(g_toAnsi(text));
  case TKind::Wide: return QVariant(text);
  case TKind::Variant: return QVariant(text);
  default: return QVariant();
  }
}

// Single-bit values of a flag enumeration below maxBits, lowest first.
std::vector<std::pair<QString, quint32>> SetMembers(const QMetaEnum& e, int maxBits)
{
  // Keeps only powers of two: v & (v - 1) is zero for them. Bits at or above maxBits and repeated
  // values are dropped; with keys A=1, B=2, AB=3 and C=256 and maxBits 8, only A and B remain, in
  // value order.
  std::vector<std::pair<QString, quint32>> out;
  for (int i = 0; i < e.keyCount(); ++i) {
    const quint32 v = quint32(e.value(i));
    if (v == 0 || (v & (v - 1)) != 0) continue;
    if (maxBits < 32 && v >= (1u << maxBits)) continue;
    if (std::any_of(out.begin(), out.end(), [v](const auto& m) { return m.second == v; })) continue;
    out.push_back({QString::fromLatin1(e.key(i)), v});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

// Bits that are not members are not written, so they are lost on a round trip.
void WriteSet(const QMetaEnum& e, quint32 bits, TXmlElement& el, int maxBits)
{
  for (const auto& m : SetMembers(e, maxBits)) el.SetAttribute(m.first, BoolText(bits & m.second));
}

// A member whose attribute is missing or reads as false stays clear.
quint32 ReadSet(const QMetaEnum& e, const TXmlElement& el, int maxBits)
{
  quint32 bits = 0;
  for (const auto& m : SetMembers(e, maxBits)) {
    bool found = false;
    const QString t = el.Attribute(m.first, &found);
    if (found && BoolFromText(t)) bits |= m.second;
  }
  return bits;
}

// Tries a constructor taking the owner first, then a default constructor followed by setParent;
// returns null when the type has no meta object or neither constructor is invokable.
QObject* NewObject(QMetaType mt, QObject* owner)
{
  const QMetaObject* mo = mt.metaObject();
  if (!mo) return nullptr;
  QObject* o = mo->newInstance(Q_ARG(QObject*, owner));
  if (!o) {
    o = mo->newInstance();
    if (o) o->setParent(owner);
  }
  return o;
}

// Stores the pointer into a variant of the exact pointer type, so the variant carries the
// property's own type rather than QObject*.
QVariant ObjectVariant(QMetaType mt, QObject* o)
{
  QVariant v(mt);
  *static_cast<QObject**>(v.data()) = o;
  return v;
}

// A non-numeric suffix gives -1; "_ELEMENT_-2" gives -2, which validIndex rejects.
qsizetype ElementIndex(const QString& name)
{
  bool ok = false;
  const qsizetype i = name.mid(ElementPrefix.size()).toLongLong(&ok);
  return ok ? i : -1;
}

// A non-scalar array element from its child element.
QVariant ReadElement(const TTypeInfo& ti, QMetaType vt, const TXmlElement& child, QObject* owner, bool nilAllowed)
{
  // Flag items are limited to 8 bits, as WriteDynArray writes them. "nil" is honoured only when
  // nilAllowed is set, which ReadDynArray passes only for arrays without a count. Every failure
  // returns a default value so the item still takes its slot.
  switch (ti.Kind) {
  case TKind::Flags: return RawMake(vt, ReadSet(ti.Enum, child, 8));
  case TKind::Object: {
    if (nilAllowed && child.Text.trimmed() == QLatin1String("nil")) return QVariant(vt);
    QObject* o = NewObject(vt, owner);
    if (!o) return QVariant(vt);
    ReadObject(o, child);
    return ObjectVariant(vt, o);
  }
  case TKind::Array: {
    QVariant a = ReadDynArray(vt, child, owner);
    return a.isValid() ? a : QVariant(vt);
  }
  default: return QVariant(vt);
  }
}

// Flags always get a child even when empty, while null objects and empty arrays write nothing;
// reading then leaves those properties as they were.
void WriteProperty(QObject* obj, const QMetaProperty& p, TXmlElement& el)
{
  const TTypeInfo ti = PropertyInfo(p);
  const QString name = QString::fromLatin1(p.name());
  const QVariant v = p.read(obj);
  switch (ti.Kind) {
  case TKind::None: return;
  case TKind::Flags: {
    TXmlElement& child = el.AppendChild(name);
    WriteSet(ti.Enum, quint32(RawGet(v, true)), child, 32);
    return;
  }
  case TKind::Object: {
    QObject* o = v.value<QObject*>();
    if (!o) return;
    TXmlElement& child = el.AppendChild(name);
    WriteObject(o, child);
    return;
  }
  case TKind::Array: {
    if (v.value<QSequentialIterable>().size() == 0) return;
    TXmlElement& child = el.AppendChild(name);
    WriteDynArray(v, child);
    return;
  }
  default:
    el.SetAttribute(name, ScalarText(ti, v, false));
  }
}

// Anything missing from the element leaves the property unchanged. An object child is read into
// the existing object even when the property is read-only; flags, arrays and scalars need a
// writable property.
void ReadProperty(QObject* obj, const QMetaProperty& p, const TXmlElement& el)
{
  const TTypeInfo ti = PropertyInfo(p);
  const QString name = QString::fromLatin1(p.name());
  const QMetaType mt = p.metaType();
  switch (ti.Kind) {
  case TKind::None: return;
  case TKind::Flags: {
    const TXmlElement* child = el.FirstChild(name);
    if (child && p.isWritable()) p.write(obj, RawMake(mt, ReadSet(ti.Enum, *child, 32)));
    return;
  }
  case TKind::Object: {
    const TXmlElement* child = el.FirstChild(name);
    if (!child) return;
    QObject* o = p.read(obj).value<QObject*>();
    if (!o) {
      // The new object is parented to obj and assigned to the property before its contents are
      // read.
      if (!p.isWritable() || !(o = NewObject(mt, obj))) return;
      p.write(obj, ObjectVariant(mt, o));
    }
    ReadObject(o, *child);
    return;
  }
  case TKind::Array: {
    const TXmlElement* child = el.FirstChild(name);
    if (!child || !p.isWritable()) return;
    const QVariant a = ReadDynArray(mt, *child, obj);
    if (a.isValid()) p.write(obj, a);
    return;
  }
  default: {
    bool found = false;
    const QString text = el.Attribute(name, &found);
    if (!found || !p.isWritable()) return;
    const QVariant v = ScalarFromText(ti, mt, text, name);
    if (v.isValid()) p.write(obj, v);
  }
  }
}

// Writes nothing for an empty list, so a later read keeps whatever lines the object already has.
void WriteStrings(QObject* obj, TXmlElement& el)
{
  const auto* s = qobject_cast<TStrings*>(obj);
  if (!s || s->Lines.isEmpty()) return;
  TXmlElement& lines = el.AppendChild(QStringLiteral("_LINES_"));
  for (qsizetype i = 0; i < s->Lines.size(); ++i) {
    TXmlElement& line = lines.AppendChild(QStringLiteral("_LINE_"));
    line.SetAttribute(QStringLiteral("_INDEX_"), QString::number(i));
    line.SetAttribute(QStringLiteral("_TEXT_"), s->Lines[i]);
  }
}

// Collects every _LINE_ below the element in the order Descendants returns; _INDEX_ is not read
// and a line without _TEXT_ is skipped. The lines are cleared only when at least one _LINE_
// exists.
void ReadStrings(QObject* obj, TXmlElement& el)
{
  auto* s = qobject_cast<TStrings*>(obj);
  if (!s || !el.FirstChild(QStringLiteral("_LINES_"))) return;
  std::vector<const TXmlElement*> lines;
  el.Descendants(QStringLiteral("_LINE_"), lines);
  if (lines.empty()) return;
  s->Lines.clear();
  for (const TXmlElement* l : lines) {
    bool found = false;
    const QString t = l->Attribute(QStringLiteral("_TEXT_"), &found);
    if (found) s->Lines.append(t);
  }
}

// Its constructor runs during static initialization and registers the string-list handler.
struct TStringsRegistrar {
  TStringsRegistrar() { RegisterClassHandler(&TStrings::staticMetaObject, ReadStrings, WriteStrings); }
} stringsRegistrar;

const char XmlHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!--\r\n***********************************\r\n*\r\n*  DON'T MODIFY THIS FILE\r\n*\r\n"
    "***********************************\r\n-->\r\n";

} // namespace

// Inserting at the front makes iteration newest first; several entries for one class are all kept
// and all run.
void RegisterClassHandler(const QMetaObject* cls, TXmlHandler reader, TXmlHandler writer)
{
  auto& r = Registry();
  r.insert(r.begin(), THandlerEntry{cls, std::move(reader), std::move(writer)});
}

// Starts past QObject's own properties, so objectName is skipped.
void WriteObject(QObject* obj, TXmlElement& element)
{
  const QMetaObject* mo = obj->metaObject();
  for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    if (p.isReadable()) WriteProperty(obj, p, element);
  }
  for (const auto& h : Registry())
    if (mo->inherits(h.Cls) && h.Writer) h.Writer(obj, element);
}

void ReadObject(QObject* obj, const TXmlElement& element)
{
  const QMetaObject* mo = obj->metaObject();
  for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
    ReadProperty(obj, mo->property(i), element);
  // Handlers get the element as the writers do; none of ours changes it.
  auto& el = const_cast<TXmlElement&>(element);
  for (const auto& h : Registry())
    if (mo->inherits(h.Cls) && h.Reader) h.Reader(obj, el);
}

// An empty array writes nothing, not even the count.
void WriteDynArray(const QVariant& array, TXmlElement& element)
{
  const QSequentialIterable it = array.value<QSequentialIterable>();
  const qsizetype n = it.size();
  if (n <= 0) return;
  const QMetaType vt = it.metaContainer().valueMetaType();
  const TTypeInfo ti = Classify(vt);
  // The element names below are all different, so in an element that had no
  // attributes they are appended without the search SetAttribute does (which
  // made a long array quadratic to write).
  const bool fresh = element.Attributes.isEmpty();
  // Items of kind None, null objects and empty nested arrays add no entry, but the count still
  // includes them, so a read restores the length with default values there.
  element.SetAttribute(CountAttr, QString::number(n));
  for (qsizetype i = 0; i < n; ++i) {
    const QString name = ElementPrefix + QString::number(i);
    const QVariant v = it.at(i);
    switch (ti.Kind) {
    case TKind::None: break;
    case TKind::Flags: WriteSet(ti.Enum, quint32(RawGet(v, true)), element.AppendChild(name), 8); break;
    case TKind::Object:
      if (QObject* o = v.value<QObject*>()) WriteObject(o, element.AppendChild(name));
      break;
    case TKind::Array:
      if (v.value<QSequentialIterable>().size() > 0) WriteDynArray(v, element.AppendChild(name));
      break;
    default:
      if (fresh) element.Attributes.append({name, ScalarText(ti, v, true)});
      else element.SetAttribute(name, ScalarText(ti, v, true));
    }
  }
}

// Returns an invalid variant when the type is not a sequence that supports both appending and
// setting by index; ReadProperty then leaves the property as it was. A None item kind yields an
// empty array.
QVariant ReadDynArray(QMetaType arrayType, const TXmlElement& element, QObject* owner)
{
  QVariant array(arrayType);
  if (!array.canView<QSequentialIterable>()) return QVariant();
  QSequentialIterable it = array.view<QSequentialIterable>();
  if (!it.metaContainer().canAddValue() || !it.metaContainer().canSetValueAtIndex()) return QVariant();
  const QMetaType vt = it.metaContainer().valueMetaType();
  const TTypeInfo ti = Classify(vt);
  if (ti.Kind == TKind::None) return array;
  const bool scalar = IsScalar(ti.Kind);

  bool hasCount = false;
  const QString countText = element.Attribute(CountAttr, &hasCount);
  if (hasCount) {
    const qint64 n = ParseInteger(countText, CountAttr, false, false);
    // A negative count yields an empty array, because the fill loop never runs.
    if (n > MaxArrayCount)
      throw EXmlConvertError(QStringLiteral("Слишком большое значение \"%1\" атрибута \"%2\"").arg(countText, CountAttr));
    // Pre-fills default values, then sets items by index; a repeated index overwrites the earlier
    // one.
    for (qint64 i = 0; i < n; ++i) it.addValue(QVariant(vt));
    auto validIndex = [n](const QString& name) {
      const qsizetype i = ElementIndex(name);
      return (i >= 0 && i < n) ? i : qsizetype(-1);
    };
    if (scalar) {
      for (const auto& a : element.Attributes) {
        if (!a.first.startsWith(ElementPrefix)) continue;
        const qsizetype i = validIndex(a.first);
        if (i < 0) continue;
        const QVariant v = ScalarFromText(ti, vt, a.second, a.first);
        if (v.isValid()) it.set(i, v);
      }
    } else {
      for (const auto& c : element.Children) {
        if (!c.Name.startsWith(ElementPrefix)) continue;
        const qsizetype i = validIndex(c.Name);
        if (i >= 0) it.set(i, ReadElement(ti, vt, c, owner, false));
      }
    }
  } else if (scalar) {
    for (const auto& a : element.Attributes) {
      if (!a.first.startsWith(ElementPrefix)) continue;
      const QVariant v = ScalarFromText(ti, vt, a.second, a.first);
      it.addValue(v.isValid() ? v : QVariant(vt));
    }
  } else {
    for (const auto& c : element.Children)
      if (c.Name.startsWith(ElementPrefix)) it.addValue(ReadElement(ti, vt, c, owner, true));
  }
  return array;
}

// The root is always named "Root"; CRLF follows the serialized tree.
QByteArray ObjectToXmlBytes(QObject* obj)
{
  TXmlElement root(QStringLiteral("Root"));
  WriteObject(obj, root);
  QByteArray out(XmlHead);
  root.Serialize(out);
  out += "\r\n";
  return out;
}

// Serialization finishes before the file is touched.
void SaveToXmlFile(QObject* obj, const QString& fileName)
{
  WriteXmlFileAtomic(fileName, ObjectToXmlBytes(obj));
}

// Each early return leaves obj silently unchanged; an EXmlConvertError from ReadObject still
// propagates, and properties read before it keep their new values.
void LoadFromXmlFile(QObject* obj, const QString& fileName)
{
  if (!QFileInfo(fileName).isFile()) return;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return;
  TXmlElement root;
  if (!ParseXml(f.readAll(), root)) return;
  ReadObject(obj, root);
}

// A null argument keeps the conversion currently installed.
void SetXmlAnsiConversion(QString (*fromAnsi)(const QByteArray&), QByteArray (*toAnsi)(const QString&))
{
  if (fromAnsi) g_fromAnsi = fromAnsi;
  if (toAnsi) g_toAnsi = toAnsi;
}
