/*
 * Builds the about dialog: a drawn logo on top, a tab widget with one page for the program file
 * and one for the report module, and an OK button below. Each page gets a panel of five
 * caption/value rows made by InfoPanel, and the constructor keeps those labels in its public
 * fields. TntFormCreate then fills the values from each file's version record through Fill. The
 * module's page and tab bar are used only when the module file is found in the program folder.
 */
#include "app/ui/TfmAbout.h"

#include "app/core/ReportModule.h"
#include "app/core/UFunc.h"
#include "app/core/VersionInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <class T>
T* Named(T* w, const QString& name)
{
  w->setObjectName(name);
  return w;
}

struct TRows {
  QLabel* Caption[5];
  QLabel* Value[5];
};

// One page's bevelled panel with its five rows; kind is "exe" or "dll".
QFrame* InfoPanel(const QString& kind, QWidget* page, TRows& rows)
{
  // The four arrays run in row order; index i of each gives the caption name, value name, caption
  // text and placeholder text of the same row.
  static const char* const captionNames[] = {"FileDescription", "ProductName", "Version", "Copyright", "Comments"};
  static const char* const valueNames[] = {"FileDiscriptionValue", "ProductNameValue", "VersionValue",
                                           "CopyrightValue", "CommentsValue"};
  static const char* const captions[] = {"Описание :", "Продукт :", "Версия :", "Права :", "Комментарии :"};
  static const char* const designTexts[] = {"Описание файла", "Имя продукта", "Версия продукта", "Права",
                                            "Комментарии"};
  // kind "exe" gives the name "pInfoExe", and labels are named "lbl" + kind + row name, for
  // example "lblexeVersionValue".
  auto* panel = Named(new QFrame(page), QStringLiteral("pInfo") + kind.left(1).toUpper() + kind.mid(1));
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* form = new QFormLayout(panel);
  for (int i = 0; i < 5; ++i) {
    rows.Caption[i] = Named(new QLabel(QString::fromUtf8(captions[i]), panel),
                            QStringLiteral("lbl") + kind + QLatin1String(captionNames[i]));
    rows.Value[i] = Named(new QLabel(QString::fromUtf8(designTexts[i]), panel),
                          QStringLiteral("lbl") + kind + QLatin1String(valueNames[i]));
    rows.Value[i]->setWordWrap(true);
    rows.Value[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(rows.Caption[i], rows.Value[i]);
  }
  auto* l = new QVBoxLayout(page);
  l->addWidget(panel);
  return panel;
}

// Reads the file's version record and sets the five value labels in InfoPanel's row order; a
// non-null productOverride replaces the product name. The version row is FileVersion followed by
// the file's modification day as yyyyMMdd in brackets, so a file without a version block still
// shows the bracketed day.
void Fill(const QString& path, QLabel* const values[5], const QString* productOverride)
{
  TFileVersionInfo r;
  GetFileVersionInfoRec(path, r);
  const QString date = QFileInfo(path).lastModified().toString(QStringLiteral("yyyyMMdd"));
  values[0]->setText(r.FileDescription);
  values[1]->setText(productOverride ? *productOverride : r.ProductName);
  values[2]->setText(r.FileVersion + QStringLiteral(" (") + date + QStringLiteral(")"));
  values[3]->setText(r.LegalCopyRight);
  values[4]->setText(r.Comments);
}

} // namespace

QPixmap TfmAbout::LogoPixmap()
{
  // Two rails running into the distance under a signal with a green light.
  QPixmap pm(400, 80);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 80);
  sky.setColorAt(0, QColor(32, 64, 128));
  sky.setColorAt(1, QColor(96, 144, 208));
  QPainterPath frame;
  frame.addRoundedRect(QRectF(2, 2, 396, 76), 10, 10);
  p.fillPath(frame, sky);
  p.setPen(QPen(QColor(220, 220, 230), 3));
  // The rails run from x 150 and 250 at the bottom up to 196 and 204 at y 30, closing in on the
  // centre line x = 200.
  p.drawLine(QPointF(150, 76), QPointF(196, 30));
  p.drawLine(QPointF(250, 76), QPointF(204, 30));
  p.setPen(QPen(QColor(160, 120, 80), 2));
  for (int i = 0; i < 5; ++i) {
    // t runs from 0 at the bottom (y 76) to 1 at y 30, 50 - t*46 is the half-gap between the rails
    // at height y, and each sleeper reaches 6 pixels past them. For i = 0, y = 72 and half = 52, a
    // line from 148 to 252; for i = 4, y = 32 and half = 12, a line from 188 to 212.
    const double y = 72 - i * 10, t = (76 - y) / 46.0, half = 50 - t * 46 + 6;
    p.drawLine(QPointF(200 - half, y), QPointF(200 + half, y));
  }
  p.setPen(QPen(QColor(40, 40, 40), 3));
  p.drawLine(QPointF(290, 76), QPointF(290, 22));
  p.setBrush(QColor(30, 30, 30));
  p.drawRoundedRect(QRectF(281, 8, 18, 30), 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 230, 90));
  p.drawEllipse(QPointF(290, 16), 5, 5);
  p.setBrush(QColor(90, 40, 40));
  p.drawEllipse(QPointF(290, 30), 5, 5);
  QFont f = p.font();
  f.setPointSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(14, 8, 130, 64), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("Архив событий"));
  return pm;
}

// Empty arguments fall back to the running executable and the program folder, which TntFormCreate
// uses to locate both files.
TfmAbout::TfmAbout(QWidget* owner, const QString& exePath, const QString& programFolder)
  : QDialog(owner),
    m_exePath(exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath),
    m_programFolder(programFolder.isEmpty() ? GetProgramPath() : programFolder)
{
  setObjectName(QStringLiteral("fmAbout"));
  setWindowTitle(QStringLiteral("О программе"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  pLogo = Named(new QFrame(this), QStringLiteral("pLogo"));
  pLogo->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pLogo->setLineWidth(2);
  pLogo->setFixedHeight(89);
  imLogo = Named(new QLabel(pLogo), QStringLiteral("imLogo"));
  imLogo->setAlignment(Qt::AlignCenter);
  imLogo->setAttribute(Qt::WA_TranslucentBackground);
  imLogo->setPixmap(LogoPixmap());
  (new QHBoxLayout(pLogo))->addWidget(imLogo);

  pcAbout = Named(new QTabWidget(this), QStringLiteral("pcAbout"));
  tsExe = Named(new QWidget, QStringLiteral("tsExe"));
  tsDll = Named(new QWidget, QStringLiteral("tsDll"));
  pcAbout->addTab(tsExe, QStringLiteral("Приложение"));
  pcAbout->addTab(tsDll, QStringLiteral("Модуль"));
  TRows exe, dll;
  pInfoExe = InfoPanel(QStringLiteral("exe"), tsExe, exe);
  pInfoDll = InfoPanel(QStringLiteral("dll"), tsDll, dll);
  lblexeFileDescription = exe.Caption[0]; lblexeFileDiscriptionValue = exe.Value[0];
  lblexeProductName = exe.Caption[1];     lblexeProductNameValue = exe.Value[1];
  lblexeVersion = exe.Caption[2];         lblexeVersionValue = exe.Value[2];
  lblexeCopyright = exe.Caption[3];       lblexeCopyrightValue = exe.Value[3];
  lblexeComments = exe.Caption[4];        lblexeCommentsValue = exe.Value[4];
  lbldllFileDescription = dll.Caption[0]; lbldllFileDiscriptionValue = dll.Value[0];
  lbldllProductName = dll.Caption[1];     lbldllProductNameValue = dll.Value[1];
  lbldllVersion = dll.Caption[2];         lbldllVersionValue = dll.Value[2];
  lbldllCopyright = dll.Caption[3];       lbldllCopyrightValue = dll.Value[3];
  lbldllComments = dll.Caption[4];        lbldllCommentsValue = dll.Value[4];
  pcAbout->setCurrentWidget(tsExe);

  pBottom = Named(new QFrame(this), QStringLiteral("pBottom"));
  pBottom->setFixedHeight(41);
  OKButton = Named(new QPushButton(QStringLiteral("OK"), pBottom), QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  auto* bottom = new QHBoxLayout(pBottom);
  bottom->addStretch(1);
  bottom->addWidget(OKButton);
  bottom->addStretch(1);
  // OK ends the dialog with result 1.
  connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(pLogo);
  main->addWidget(pcAbout, 1);
  main->addWidget(pBottom);
  setFixedSize(424, 313);

  // Runs last, after every value label has been stored in its field, because it writes through
  // those fields.
  TntFormCreate();
}

void TfmAbout::TntFormCreate()
{
  QLabel* const exeValues[] = {lblexeFileDiscriptionValue, lblexeProductNameValue, lblexeVersionValue,
                               lblexeCopyrightValue, lblexeCommentsValue};
  Fill(m_exePath, exeValues, nullptr);
  const QString dllPath = m_programFolder + QString::fromLatin1(ReportModuleName);
  // When the module file is missing its page keeps the placeholders, the tab bar is hidden and the
  // program page is forced current.
  if (QFileInfo(dllPath).isFile()) {
    QLabel* const dllValues[] = {lbldllFileDiscriptionValue, lbldllProductNameValue, lbldllVersionValue,
                                 lbldllCopyrightValue, lbldllCommentsValue};
    const QString product = QString::fromLatin1(ReportModuleName);
    // The module's product row shows its file name instead of the ProductName from its version
    // block.
    Fill(dllPath, dllValues, &product);
    pcAbout->tabBar()->show();
  } else {
    pcAbout->tabBar()->hide();
    pcAbout->setCurrentIndex(0);
  }
}
