#pragma once
// The user's preferences that outlive a run, kept in the settings file by the
// XML serializer (one attribute per property, in declaration order).
#include <QObject>
#include <QString>

class TSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(int UpdatePeriod READ UpdatePeriod WRITE SetUpdatePeriod)
  Q_PROPERTY(int TimeInterval READ TimeInterval WRITE SetTimeInterval)
  Q_PROPERTY(bool ShowDBDialog MEMBER m_showDBDialog)
  Q_PROPERTY(int DBIndex MEMBER m_dbIndex)
  Q_PROPERTY(int SortColumn MEMBER m_sortColumn)
  Q_PROPERTY(int SortDirection MEMBER m_sortDirection)
public:
  // Sets the defaults; runs Load when `load` is set.
  TSettings(const QString& fileName, bool load, QObject* parent = nullptr);

  // Reads the file (a missing or unreadable file keeps the values); clears both marks.
  // A non-numeric value raises EAppError.
  void Load();
  // Writes the whole file atomically; clears both marks. Raises EAppError on failure.
  void Save();

  int UpdatePeriod() const { return m_updatePeriod; }
  void SetUpdatePeriod(int value);   // sets Modified on a change
  int TimeInterval() const { return m_timeInterval; }
  void SetTimeInterval(int value);   // sets Modified on a change
  bool ShowDBDialog() const { return m_showDBDialog; }
  void SetShowDBDialog(bool value) { m_showDBDialog = value; }
  int DBIndex() const { return m_dbIndex; }
  void SetDBIndex(int value) { m_dbIndex = value; }
  int SortColumn() const { return m_sortColumn; }
  void SetSortColumn(int value) { m_sortColumn = value; }
  int SortDirection() const { return m_sortDirection; }
  void SetSortDirection(int value) { m_sortDirection = value; }

  bool Modified() const { return m_modified; }
  bool DBChanged() const { return m_dbChanged; }
  void SetDBChanged(bool value) { m_dbChanged = value; }
  QString FileName() const { return m_fileName; }

private:
  QString m_fileName;
  int m_updatePeriod = 30;
  int m_timeInterval = 5;
  bool m_showDBDialog = true;
  int m_dbIndex = -1;
  int m_sortColumn = 0;
  int m_sortDirection = 0;
  bool m_modified = false;
  bool m_dbChanged = false;
};

extern TSettings* Settings;
