#pragma once
// Object-to-XML serializer over Qt's meta-object system.
//
// The published properties of an object are its Q_PROPERTYs, walked in
// declaration order with inherited ones first; QObject's own objectName is not
// one of them. Each property becomes an attribute or a child element named
// after it:
//   integers up to 32 bits, char, QChar, char16_t  attribute, decimal (signed 32-bit view)
//   qint64 / quint64                               attribute, decimal
//   bool                                           attribute "True"/"False"; reading: "false" in
//                                                  any letter case is false, any other text true
//   Q_ENUM                                         attribute, the value's name; reading compares
//                                                  names without regard to ASCII case; an unknown
//                                                  name leaves the property unchanged
//   float / double                                 attribute, 15 significant digits
//   QByteArray (8-bit text), QString, QVariant     attribute, text
//   Q_FLAG                                         child element, one "True"/"False" attribute per
//                                                  single-bit value, lowest first (at most 32);
//                                                  a missing attribute reads as "not in the set"
//   QObject* subclass                              child element holding the object; a missing
//                                                  object is made with QMetaObject::newInstance
//                                                  (Q_INVOKABLE constructor) and parented to the owner
//   QList<T> / QVector<T>                          child element with _COUNT_ and _ELEMENT_n
// Anything else is neither written nor read. A non-numeric integer or floating
// point attribute raises EXmlConvertError.
//
// Files: SaveToXmlFile writes the declaration, the fixed comment and the root
// element "Root" and replaces the file atomically. LoadFromXmlFile reads from
// the root element whatever its name; a missing file, a file that is not
// well-formed XML, has no root element or cannot be read leaves the object
// unchanged and raises nothing.
#include "xml/XmlDom.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <functional>

class QMetaObject;

// The string-list object: a class that holds lines and is served by the
// string-list handler (_LINES_/_LINE_/_INDEX_/_TEXT_), registered at start.
class TStrings : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TStrings(QObject* parent = nullptr) : QObject(parent) {}
  QStringList Lines;
};

using TXmlHandler = std::function<void(QObject* obj, TXmlElement& element)>;

// Adds a handler for objects of the class and its descendants. Handlers run
// after the properties, newest first.
void RegisterClassHandler(const QMetaObject* cls, TXmlHandler reader, TXmlHandler writer);

void WriteObject(QObject* obj, TXmlElement& element);
void ReadObject(QObject* obj, const TXmlElement& element);

// The array rules, also for arrays nested in arrays. `owner` parents objects
// made while reading. ReadDynArray returns an empty variant when the element
// holds no usable array type.
void WriteDynArray(const QVariant& array, TXmlElement& element);
QVariant ReadDynArray(QMetaType arrayType, const TXmlElement& element, QObject* owner);

void SaveToXmlFile(QObject* obj, const QString& fileName);
void LoadFromXmlFile(QObject* obj, const QString& fileName);

// The whole file SaveToXmlFile writes, for callers that write it themselves.
QByteArray ObjectToXmlBytes(QObject* obj);

// 8-bit text properties are converted with these; the shell installs the
// workstation's code page. Default: the local 8-bit encoding.
void SetXmlAnsiConversion(QString (*fromAnsi)(const QByteArray&), QByteArray (*toAnsi)(const QString&));
