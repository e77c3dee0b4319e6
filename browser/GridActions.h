#pragma once
// The main window's table actions that work on the event grid: export to CSV
// and saving one event's raw data. The dialogs and boxes are passed in so that
// the flows run headless in tests.
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class TEventGrid;

// One save-file dialog as the main window configures it.
struct TSaveDialogParams {
  QString Name;          // sdExport, sdBlobData
  QString Title;
  QString Filter;        // Qt name filter
  QString DefaultSuffix;
  QString StartFolder;   // empty: not set
};
TSaveDialogParams ExportDialogParams();   // "Сохранение файла", "Excel (*.csv)", csv, documents folder
TSaveDialogParams BlobDialogParams();     // "Сохранить данные", "Binary Datal (*.dat)", dat

struct TGridActionUi {
  // Shows the dialog modally; the chosen file name, or empty on cancel.
  std::function<QString(QWidget* owner, const TSaveDialogParams&)> AskFileName;
  std::function<void(const QString& text, QWidget* owner)> Info;   // confirmation box
  std::function<void(const QString& text, QWidget* owner)> Error;  // error box
  // The real dialogs and boxes.
  static TGridActionUi Standard();
};

// The real save dialog: asks before overwriting an existing file.
QString AskSaveFileName(QWidget* owner, const TSaveDialogParams& params);

// Export: dialog, CSV of all rows in grid order, confirmation or error box.
void actExportExecute(QWidget* owner, const TEventGrid& grid, const TGridActionUi& ui = TGridActionUi::Standard());

// Visibility of "Сохранить в файл...": the first selected row in grid order has
// a data text that is not blank.
bool actSaveBlobUpdate(const TEventGrid& grid);

// Saving an event's raw data: dialog, then saveBlob(LogID of the first selected
// row, file); no row or a false result gives the error box. Errors raised by
// saveBlob travel on to the caller.
using TSaveBlobFunc = std::function<bool(qint32 logId, const QString& fileName)>;
void actSaveBlobExecute(QWidget* owner, const TEventGrid& grid, const TSaveBlobFunc& saveBlob,
                        const TGridActionUi& ui = TGridActionUi::Standard());
