/*
 * Runs the grid's two file actions: export asks for a file name, writes the CSV through ExportCsv
 * and reports the outcome, while saving raw data asks for a file, looks up the first selected row
 * and hands its LogID to the given saver. Every dialog and message box goes through a
 * TGridActionUi, whose Standard value binds the real Qt dialog and boxes.
 */
#include "browser/GridActions.h"
#include "app/core/UFunc.h"
#include "browser/EventText.h"
#include "browser/GridOutput.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"

#include <QFileDialog>

TSaveDialogParams ExportDialogParams() {
  return {QStringLiteral("sdExport"), QStringLiteral("Сохранение файла"), QStringLiteral("Excel (*.csv)"),
          QStringLiteral("csv"), GetDocumentsPath()};
}

TSaveDialogParams BlobDialogParams() {
  return {QStringLiteral("sdBlobData"), QStringLiteral("Сохранить данные"), QStringLiteral("Binary Datal (*.dat)"),
          QStringLiteral("dat"), QString()};
}

QString AskSaveFileName(QWidget* owner, const TSaveDialogParams& params) {
  QFileDialog dlg(owner, params.Title, params.StartFolder, params.Filter);
  dlg.setObjectName(params.Name);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setDefaultSuffix(params.DefaultSuffix);
  // Leaving DontConfirmOverwrite off makes the dialog ask before an existing file is accepted.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
  // A cancelled dialog, or one returning no file, yields an empty name, which both actions take as
  // doing nothing.
  if (dlg.exec() != QDialog::Accepted) return QString();
  const QStringList files = dlg.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

TGridActionUi TGridActionUi::Standard() {
  TGridActionUi ui;
  ui.AskFileName = AskSaveFileName;
  ui.Info = [](const QString& text, QWidget* owner) { ShowInfoBox(text, owner); };
  ui.Error = [](const QString& text, QWidget* owner) { ShowErrorBox(text, owner); };
  return ui;
}

void actExportExecute(QWidget* owner, const TEventGrid& grid, const TGridActionUi& ui) {
  const QString file = ui.AskFileName(owner, ExportDialogParams());
  if (file.isEmpty()) return;
  try {
    ExportCsv(grid, file);
  } catch (const std::exception&) {
    // Any std::exception from the export shows the error box and skips the confirmation.
    ui.Error(QStringLiteral("Ошибка при выгрузке в файл: \"%1\"").arg(file), owner);
    return;
  }
  ui.Info(QStringLiteral("Данные сохранены в файл: \"%1\"").arg(file), owner);
}

bool actSaveBlobUpdate(const TEventGrid& grid) {
  const TNodeEvtData* r = grid.Model()->RowPtr(grid.FirstSelectedRow());
  return r && !EvtGrid::IsBlankText(r->DataText);
}

void actSaveBlobExecute(QWidget* owner, const TEventGrid& grid, const TSaveBlobFunc& saveBlob,
                        const TGridActionUi& ui) {
  // The file is asked for before the row is looked up; exceptions from saveBlob are not caught
  // here.
  const QString file = ui.AskFileName(owner, BlobDialogParams());
  if (file.isEmpty()) return;
  const TNodeEvtData* r = grid.Model()->RowPtr(grid.FirstSelectedRow());
  if (!r || !saveBlob(r->LogID, file))
    ui.Error(QStringLiteral("Ошибка при выгрузке в файл: \"%1\"").arg(file), owner);
}
