#pragma once
// Version information of a program file.
//
// Our binaries carry a version block in the ELF section ".evtver" (added by
// evt_add_version_block, cmake/EvtVersion.cmake). The block has the layout of
// a Windows version resource: the root VS_VERSION_INFO holds VS_FIXEDFILEINFO
// as its value and the children StringFileInfo\<lang><codepage>\<key> and
// VarFileInfo\Translation. The file is parsed, never loaded. A file without a
// block, or with a damaged one, gives empty values.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct TFileVersionInfo {
  QString TypeName;
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyRight;
  QString LegalTradeMarks;
  QString OriginalFileName;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString SpecialBuild;
  QString PrivateBuild;
  QString FileKind;
  bool IsDebug = false;
  bool IsPreRelease = false;
  bool IsSpecialBuild = false;
  bool IsPrivateBuild = false;
  bool IsPatched = false;
  bool IsInfoInferred = false;
};

// VS_FIXEDFILEINFO.
struct TFixedFileInfo {
  quint32 Signature = 0;
  quint32 StrucVersion = 0;
  quint32 FileVersionMS = 0;
  quint32 FileVersionLS = 0;
  quint32 ProductVersionMS = 0;
  quint32 ProductVersionLS = 0;
  quint32 FileFlagsMask = 0;
  quint32 FileFlags = 0;
  quint32 FileOS = 0;
  quint32 FileType = 0;
  quint32 FileSubtype = 0;
  quint32 FileDateMS = 0;
  quint32 FileDateLS = 0;
};

// Fills every field for the file; what cannot be found stays empty/false.
void GetFileVersionInfoRec(const QString& path, TFileVersionInfo& rec);
QString GetFileKindText(const TFixedFileInfo& info);

// The pieces behind GetFileVersionInfoRec.
// Raw version block of an ELF file; empty when there is none or the file is damaged.
QByteArray ReadVersionBlock(const QString& path);
// Looks a path like "\StringFileInfo\041904E3\FileVersion" up in a block
// ("\" alone is the root); keys compare without regard to case.
bool VerQueryValue(const QByteArray& block, const QString& path, QByteArray& value);
// Steps after the type name: the twelve texts by the first translation, flags, kind.
void FillFromVersionBlock(const QByteArray& block, TFileVersionInfo& rec);
