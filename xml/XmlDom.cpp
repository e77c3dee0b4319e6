/*
 * Keeps XML as a tree of TXmlElement values whose attributes and children stay in document order,
 * and converts it to and from UTF-8 bytes. ParseXml reads with QXmlStreamReader into a local tree,
 * keeps the chain of open elements as a stack of pointers, and hands the tree over only on
 * success. Serialize writes an element and its subtree recursively, and WriteXmlFileAtomic puts
 * the bytes on disk through QSaveFile.
 */
#include "xml/XmlDom.h"

#include <QSaveFile>
#include <QXmlStreamReader>

bool TXmlElement::HasAttribute(const QString& name) const
{
  // Linear search; when names repeat, the first one counts.
  for (const auto& a : Attributes)
    if (a.first == name) return true;
  return false;
}

QString TXmlElement::Attribute(const QString& name, bool* found) const
{
  for (const auto& a : Attributes)
    if (a.first == name) {
      if (found) *found = true;
      return a.second;
    }
  if (found) *found = false;
  return QString();
}

void TXmlElement::SetAttribute(const QString& name, const QString& value)
{
  // An existing attribute keeps its position, so changing a value never reorders the output.
  for (auto& a : Attributes)
    if (a.first == name) {
      a.second = value;
      return;
    }
  Attributes.append({name, value});
}

TXmlElement* TXmlElement::FirstChild(const QString& name)
{
  for (auto& c : Children)
    if (c.Name == name) return &c;
  return nullptr;
}

const TXmlElement* TXmlElement::FirstChild(const QString& name) const
{
  for (const auto& c : Children)
    if (c.Name == name) return &c;
  return nullptr;
}

TXmlElement& TXmlElement::AppendChild(const QString& name)
{
  // emplace_back may reallocate Children, which moves every earlier child and invalidates pointers
  // into them, not only the returned reference.
  Children.emplace_back(name);
  return Children.back();
}

void TXmlElement::Descendants(const QString& name, std::vector<const TXmlElement*>& out) const
{
  for (const auto& c : Children) {
    if (c.Name == name) out.push_back(&c);
    c.Descendants(name, out);
  }
}

// Text needs only &, < and > escaped. Attribute values are quoted with " and escape it too, so a"b
// followed by a line break and c becomes a&quot;b&#10;c.
static void AppendEscaped(QByteArray& out, const QString& s, bool attribute)
{
  QString e;
  e.reserve(s.size());
  for (QChar c : s) {
    switch (c.unicode()) {
    case '&': e += u"&amp;"; break;
    case '<': e += u"&lt;"; break;
    case '>': e += u"&gt;"; break;
    case '"': e += attribute ? u"&quot;" : u"\""; break;
    // Line breaks and tabs in an attribute would be normalised to blanks on reading.
    case '\r': e += attribute ? u"&#13;" : u"\r"; break;
    case '\n': e += attribute ? u"&#10;" : u"\n"; break;
    case '\t': e += attribute ? u"&#9;" : u"\t"; break;
    default: e += c;
    }
  }
  out += e.toUtf8();
}

void TXmlElement::Serialize(QByteArray& out) const
{
  out += '<';
  out += Name.toUtf8();
  for (const auto& a : Attributes) {
    out += ' ';
    out += a.first.toUtf8();
    out += "=\"";
    AppendEscaped(out, a.second, true);
    out += '"';
  }
  if (Children.empty() && Text.isEmpty()) {
    out += "/>";
    return;
  }
  out += '>';
  // All of an element's text comes before its children, since the tree keeps one joined Text per
  // element.
  AppendEscaped(out, Text, false);
  for (const auto& c : Children) c.Serialize(out);
  out += "</";
  out += Name.toUtf8();
  out += '>';
}

bool ParseXml(const QByteArray& data, TXmlElement& root)
{
  QXmlStreamReader r(data);
  TXmlElement doc;
  // Holds only the chain of open elements. Each append targets the deepest one, whose earlier
  // children are already closed, so a reallocation in AppendChild never moves an element that a
  // stack entry points to.
  std::vector<TXmlElement*> stack;
  bool haveRoot = false;
  while (!r.atEnd()) {
    switch (r.readNext()) {
    case QXmlStreamReader::StartElement: {
      // The check comes before the push, so at most XmlMaxDepth elements are open at once.
      if (stack.size() >= size_t(XmlMaxDepth)) return false;
      TXmlElement* e;
      if (stack.empty()) {
        doc.Name = r.name().toString();
        e = &doc;
        haveRoot = true;
      } else {
        e = &stack.back()->AppendChild(r.name().toString());
      }
      const auto attrs = r.attributes();
      e->Attributes.reserve(attrs.size());
      for (const auto& a : attrs) e->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
      stack.push_back(e);
      break;
    }
    case QXmlStreamReader::EndElement:
      stack.pop_back();
      break;
    case QXmlStreamReader::Characters:
      // Whitespace-only pieces such as indentation are dropped; the other pieces of one element
      // are joined, even across its child elements.
      if (!stack.empty() && !r.isWhitespace()) stack.back()->Text += r.text();
      break;
    default:
      break;
    }
  }
  // Building into a local doc means a failed parse leaves root as it was.
  if (r.hasError() || !haveRoot) return false;
  root = std::move(doc);
  return true;
}

void WriteXmlFileAtomic(const QString& fileName, const QByteArray& data)
{
  QSaveFile f(fileName);
  // Unbuffered: a failing buffered write is not seen by commit(), which would
  // then put a cut-off file in place of the old one.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw EXmlError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, f.errorString()));
  // A short write or a failed commit throws; the uncommitted QSaveFile then discards its temporary
  // file, and the old file stays.
  if (f.write(data) != data.size() || !f.commit())
    throw EXmlError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, f.errorString()));
}
