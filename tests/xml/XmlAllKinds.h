/*
 * Declares TAll, which holds one Q_PROPERTY of each kind the serializer handles: scalars, an enum,
 * a flag set, a QVariant, object pointers, a string list and lists of values, lists and objects.
 * TBaseObj gives it an inherited property, and TInner serves as the nested object type.
 */
#pragma once
// An object with every property kind the XML serializer knows, shared by the
// serializer's tests and the settings-reader fuzz target.
#include "xml/XmlRtti.h"

#include <QList>
#include <QObject>
#include <QVariant>

class TInner : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Value MEMBER Value)
public:
  // Q_INVOKABLE registers this constructor with the meta-object, so a TInner can be built from its
  // QMetaObject alone.
  Q_INVOKABLE explicit TInner(QObject* parent = nullptr) : QObject(parent) {}
  int Value = 0;
};

class TBaseObj : public QObject {
  Q_OBJECT
  Q_PROPERTY(int BaseInt MEMBER BaseInt)
public:
  using QObject::QObject;
  // Declared on the base class, so tests can check that inherited properties are written before
  // TAll's own.
  int BaseInt = 0;
};

class TAll : public TBaseObj {
  Q_OBJECT
public:
  enum Color { Red, Green, Blue };
  Q_ENUM(Color)
  enum Opt { A = 1, B = 2, C = 4 };
  // Q_DECLARE_FLAGS with Q_FLAG makes Opts a named flag set; the serializer writes it as one
  // boolean attribute per flag.
  Q_DECLARE_FLAGS(Opts, Opt)
  Q_FLAG(Opts)
private:
  // The attributes appear in this declaration order in the written file, which the round-trip test
  // compares exactly.
  Q_PROPERTY(int I MEMBER I)
  Q_PROPERTY(uint U MEMBER U)
  Q_PROPERTY(short S MEMBER S)
  Q_PROPERTY(char Ch MEMBER Ch)
  Q_PROPERTY(QChar QC MEMBER QC)
  Q_PROPERTY(char16_t C16 MEMBER C16)
  Q_PROPERTY(qint64 I64 MEMBER I64)
  Q_PROPERTY(quint64 U64 MEMBER U64)
  Q_PROPERTY(bool Bo MEMBER Bo)
  Q_PROPERTY(Color Col MEMBER Col)
  Q_PROPERTY(double D MEMBER D)
  Q_PROPERTY(float F MEMBER F)
  Q_PROPERTY(QByteArray Ansi MEMBER Ansi)
  Q_PROPERTY(QString Wide MEMBER Wide)
  Q_PROPERTY(QVariant Var MEMBER Var)
  Q_PROPERTY(Opts Members READ GetMembers WRITE SetMembers)
  Q_PROPERTY(TInner* Inner MEMBER Inner)
  Q_PROPERTY(TStrings* Strings MEMBER Strings)
  Q_PROPERTY(QList<int> Ints MEMBER Ints)
  Q_PROPERTY(QList<uint> UInts MEMBER UInts)
  Q_PROPERTY(QList<QList<int>> Nested MEMBER Nested)
  Q_PROPERTY(QList<TInner*> Objs MEMBER Objs)
  Q_PROPERTY(QList<Opts> Sets MEMBER Sets)
  Q_PROPERTY(QList<Color> Colors MEMBER Colors)
public:
  using TBaseObj::TBaseObj;
  int I = 0;
  uint U = 0;
  short S = 0;
  char Ch = 0;
  QChar QC;
  char16_t C16 = 0;
  qint64 I64 = 0;
  quint64 U64 = 0;
  bool Bo = false;
  Color Col = Red;
  double D = 0;
  float F = 0;
  QByteArray Ansi;
  QString Wide;
  QVariant Var;
  // Members is reached through READ and WRITE accessors instead of MEMBER, so the accessor path is
  // tested as well.
  Opts Members;
  Opts GetMembers() const { return Members; }
  void SetMembers(Opts v) { Members = v; }
  // Pointers start null; the tests give every object they create the TAll as parent, so it is
  // freed along with the TAll.
  TInner* Inner = nullptr;
  TStrings* Strings = nullptr;
  QList<int> Ints;
  QList<uint> UInts;
  QList<QList<int>> Nested;
  QList<TInner*> Objs;
  QList<Opts> Sets;
  QList<Color> Colors;
};
// Lets A | C produce an Opts value instead of an int.
Q_DECLARE_OPERATORS_FOR_FLAGS(TAll::Opts)

// Only these get the handlers the registry test adds.
