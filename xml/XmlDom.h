#pragma once
// A small ordered XML tree for the serializer.
//
// QDomDocument of Qt 6.4 keeps an element's attributes in a hash: their order
// is lost on reading and scrambled on writing. The files we write must list the
// attributes in property order, and arrays stored without a count are read in
// document order, so the serializer works on this tree instead. It is parsed
// with QXmlStreamReader and written byte by byte by TXmlElement::Serialize.
#include <QByteArray>
#include <QString>
#include <QList>
#include <stdexcept>
#include <utility>
#include <vector>

// Failure of the serializer (file cannot be written, value cannot be converted).
class EXmlError : public std::runtime_error {
public:
  explicit EXmlError(const QString& msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
  const QString& message() const { return m_msg; }
private:
  QString m_msg;
};

// An attribute text that is no number where a number is expected.
class EXmlConvertError : public EXmlError {
public:
  using EXmlError::EXmlError;
};

class TXmlElement {
public:
  TXmlElement() = default;
  explicit TXmlElement(const QString& name) : Name(name) {}

  QString Name;
  QList<std::pair<QString, QString>> Attributes; // in document order
  std::vector<TXmlElement> Children;             // child elements in document order
  QString Text;                                  // concatenated character data

  bool HasAttribute(const QString& name) const;
  // Empty text when missing; *found tells the difference.
  QString Attribute(const QString& name, bool* found = nullptr) const;
  // Replaces the value of an existing attribute, else appends it.
  void SetAttribute(const QString& name, const QString& value);
  // First child element of that name, or nullptr.
  TXmlElement* FirstChild(const QString& name);
  const TXmlElement* FirstChild(const QString& name) const;
  // Appends a child; the reference is valid until the next append to this element.
  TXmlElement& AppendChild(const QString& name);
  // Every descendant element of that name, depth first in document order.
  void Descendants(const QString& name, std::vector<const TXmlElement*>& out) const;

  // UTF-8 text of the element, no whitespace added.
  void Serialize(QByteArray& out) const;
};

// Deepest nesting accepted when parsing; deeper files count as malformed.
constexpr int XmlMaxDepth = 256;

// Parses a whole document. Returns false when it is not well-formed, has no
// root element or is nested deeper than XmlMaxDepth; root is then untouched.
bool ParseXml(const QByteArray& data, TXmlElement& root);

// Writes a file whole; the old file is replaced only once the new one is complete.
// Raises EXmlError with the system's reason on failure.
void WriteXmlFileAtomic(const QString& fileName, const QByteArray& data);
