#pragma once
// The call into the report module FR4.dll (a separate library beside the program).
#include <QByteArray>
#include <QString>

class QWidget;

// Call record handed to ShowReportForm by address. Field order as the module
// expects it; on a 64-bit build both fields are pointer-sized (8 bytes each,
// DbHandle at offset 8), on a 32-bit build 4 bytes each.
struct TReportFormParams {
  const char16_t* ClientLibrary; // zero-terminated UTF-16 name of the database client library
  void* DbHandle;                // client handle of the open main connection
};

using TShowReportForm = void (*)(TReportFormParams* params);

extern const char* const ReportModuleName;      // "FR4.dll"
extern const char* const ReportModuleEntryName; // "ShowReportForm"

// Loads the module from the program folder (then through the library search),
// calls ShowReportForm and unloads it again. A module that cannot be loaded or
// lacks the export gets its error box. Returns whether the call was made.
bool RunReportModule(const QString& programFolder, const QByteArray& clientLibraryName, void* dbHandle,
                     QWidget* parent);
