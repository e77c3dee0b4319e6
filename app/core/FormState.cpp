/*
 * Keeps a window's placement and registered named values in an XML file, one section per form.
 * Properties are getter/setter pairs over text; the bool and int helpers wrap typed callbacks in
 * conversions that drop text they cannot parse. Restore reads the file, finds the form's section
 * and applies each value it recognises, skipping those that are missing or out of range. Save
 * reads the existing file so other forms' sections survive, rebuilds only this form's section, and
 * writes the whole document back through WriteFileAtomic.
 */
#include "app/core/FormState.h"

#include "app/core/UFunc.h"
#include "xml/XmlDom.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString RootName = QStringLiteral("Configuration");
// Window sizes beyond this are taken as damage, not as a placement.
constexpr int MaxExtent = 100000;

bool NameStartChar(QChar c)
{
  return c.isLetter() || c == u'_';
}

bool NameChar(QChar c)
{
  return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

// Returns false without error for an empty name, a missing path or a directory, and also when the
// content does not parse or its root is not Configuration; only a file that exists but cannot be
// opened throws.
bool ReadFileIfAny(const QString& fileName, TXmlElement& root)
{
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return false;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EAppError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(fileName, f.errorString()));
  return ParseXml(f.readAll(), root) && root.Name == RootName;
}

// Leaves v untouched on failure so the caller keeps its fallback; " 42 " gives 42, "4x" fails.
bool ToInt(const QString& s, int& v)
{
  bool ok = false;
  const int x = s.trimmed().toInt(&ok);
  if (ok) v = x;
  return ok;
}

} // namespace

// Replaces each disallowed character one for one, so the length is kept: "1st.Col" becomes
// "_st.Col" and "a b" becomes "a_b"; an empty name becomes "_". Distinct names can map to one
// element, and FirstChild then finds the first.
QString TFormStorage::ElementName(const QString& name)
{
  QString out = name;
  for (qsizetype i = 0; i < out.size(); ++i)
    if (!(i == 0 ? NameStartChar(out[i]) : NameChar(out[i]))) out[i] = u'_';
  return out.isEmpty() ? QStringLiteral("_") : out;
}

// Compares after trimming and upper-casing, so " yes " gives true; value is written only on
// success.
bool TFormStorage::ParseBool(const QString& text, bool& value)
{
  const QString t = text.trimmed().toUpper();
  if (t == u"TRUE" || t == u"YES" || t == u"Y") {
    value = true;
    return true;
  }
  if (t == u"FALSE" || t == u"NO" || t == u"N") {
    value = false;
    return true;
  }
  return false;
}

void TFormStorage::AddProperty(const QString& name, TGetter get, TSetter set)
{
  m_props.append({name, std::move(get), std::move(set)});
}

void TFormStorage::AddBoolProperty(const QString& name, std::function<bool()> get, std::function<void(bool)> set)
{
  AddProperty(
      name, [get] { return get() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); },
      [set](const QString& s) {
        bool b;
        if (ParseBool(s, b)) set(b);
      });
}

void TFormStorage::AddIntProperty(const QString& name, std::function<int()> get, std::function<void(int)> set)
{
  AddProperty(
      name, [get] { return QString::number(get()); },
      [set](const QString& s) {
        int v;
        if (ToInt(s, v)) set(v);
      });
}

// With no section set, a form whose objectName is empty gets the section "_".
QString TFormStorage::sectionOf(QWidget* form) const
{
  return ElementName(m_section.isEmpty() ? form->objectName() : m_section);
}

void TFormStorage::Restore(QWidget* form)
{
  TXmlElement root;
  if (!ReadFileIfAny(m_fileName, root)) return;
  const TXmlElement* sec = root.FirstChild(sectionOf(form));
  if (!sec) return;
  // Reports whether the element exists even when its text is empty; out is overwritten only when
  // it does.
  auto value = [sec](const QString& name, QString& out) {
    const TXmlElement* e = sec->FirstChild(ElementName(name));
    if (e) out = e->Text;
    return e != nullptr;
  };

  QString t;
  int left, top, width, height;
  // Starting from the current geometry lets each value fall back on its own: a stored Left of
  // 200000 is skipped and the current left kept, while Top still applies.
  QRect g = form->geometry();
  if (value(QStringLiteral("Left"), t) && ToInt(t, left) && std::abs(left) <= MaxExtent) g.moveLeft(left);
  if (value(QStringLiteral("Top"), t) && ToInt(t, top) && std::abs(top) <= MaxExtent) g.moveTop(top);
  // Width and Height must be positive, while Left and Top may be negative down to -MaxExtent.
  if (value(QStringLiteral("Width"), t) && ToInt(t, width) && width > 0 && width <= MaxExtent) g.setWidth(width);
  if (value(QStringLiteral("Height"), t) && ToInt(t, height) && height > 0 && height <= MaxExtent) g.setHeight(height);
  form->setGeometry(g);
  // A window that was minimized comes back normal: starting hidden in the task bar helps no one.
  if (value(QStringLiteral("WindowState"), t) && t.trimmed() == u"Maximized")
    form->setWindowState(form->windowState() | Qt::WindowMaximized);

  // Applied in registration order after the placement; a property without a setter or absent from
  // the file is skipped.
  for (const TProp& p : m_props)
    if (value(p.Name, t) && p.Set) p.Set(t);
}

void TFormStorage::Save(QWidget* form)
{
  TXmlElement root;
  try {
    // A missing or malformed file starts a fresh root, dropping whatever the malformed one held.
    if (!ReadFileIfAny(m_fileName, root)) root = TXmlElement(RootName);
  } catch (const EAppError&) {
    root = TXmlElement(RootName); // an unreadable old file is simply replaced
  }
  const QString secName = sectionOf(form);
  TXmlElement* sec = root.FirstChild(secName);
  // The section is then reset to an empty element, so values no longer registered vanish while its
  // place among the other sections is kept.
  if (!sec) sec = &root.AppendChild(secName);
  *sec = TXmlElement(secName);

  const Qt::WindowStates st = form->windowState();
  const QString state = st & Qt::WindowMaximized   ? QStringLiteral("Maximized")
                        : st & Qt::WindowMinimized ? QStringLiteral("Minimized")
                                                   : QStringLiteral("Normal");
  // While maximized or minimized the normal rectangle is saved: a window maximized from 800×600
  // saves Width 800, Height 600 and WindowState Maximized.
  const QRect g = (st & (Qt::WindowMaximized | Qt::WindowMinimized)) && form->normalGeometry().isValid()
                      ? form->normalGeometry()
                      : form->geometry();
  auto put = [sec](const QString& name, const QString& text) { sec->AppendChild(ElementName(name)).Text = text; };
  put(QStringLiteral("WindowState"), state);
  put(QStringLiteral("Left"), QString::number(g.left()));
  put(QStringLiteral("Top"), QString::number(g.top()));
  put(QStringLiteral("Width"), QString::number(g.width()));
  put(QStringLiteral("Height"), QString::number(g.height()));
  for (const TProp& p : m_props)
    if (p.Get) put(p.Name, p.Get());

  QByteArray out("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
  root.Serialize(out);
  out += "\r\n";
  WriteFileAtomic(m_fileName, out);
}
