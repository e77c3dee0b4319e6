#pragma once
// Form-state file: a window's placement and a few named layout values kept
// between runs (state.xml, root "Configuration", one section per form).
//
// Layout of the file:
//   <Configuration>
//     <fmMain>
//       <WindowState>Normal|Maximized|Minimized</WindowState>
//       <Left/> <Top/> <Width/> <Height/>        normal (restored) geometry, client area
//       <sbtnDate.Down>TRUE</sbtnDate.Down>      named properties, booleans TRUE/FALSE
//     </fmMain>
//   </Configuration>
// Characters a name may not carry in an element name become "_". Sections of
// other forms already in the file are kept when a form saves its own.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

class TFormStorage {
public:
  using TGetter = std::function<QString()>;
  using TSetter = std::function<void(const QString&)>; // gets the stored text; ignores what it cannot parse

  void SetFileName(const QString& fileName) { m_fileName = fileName; }
  QString FileName() const { return m_fileName; }
  // Section name; empty (the default) means the form's objectName.
  void SetSection(const QString& section) { m_section = section; }

  void AddProperty(const QString& name, TGetter get, TSetter set);
  // Written "TRUE"/"FALSE"; read TRUE, YES, Y and FALSE, NO, N in any case; anything else ignored.
  void AddBoolProperty(const QString& name, std::function<bool()> get, std::function<void(bool)> set);
  // A text that is no whole number is ignored.
  void AddIntProperty(const QString& name, std::function<int()> get, std::function<void(int)> set);

  // Applies the stored placement and properties. A missing file changes nothing;
  // a file that is not well-formed, or values that do not parse, are ignored.
  // A file that exists but cannot be read raises EAppError.
  void Restore(QWidget* form);
  // Writes the placement and properties, replacing the file whole. Raises EAppError.
  void Save(QWidget* form);

  // Element name for a stored name ("_" for characters not allowed).
  static QString ElementName(const QString& name);
  static bool ParseBool(const QString& text, bool& value);

private:
  struct TProp {
    QString Name;
    TGetter Get;
    TSetter Set;
  };
  QString sectionOf(QWidget* form) const;
  QString m_fileName;
  QString m_section;
  QList<TProp> m_props;
};
