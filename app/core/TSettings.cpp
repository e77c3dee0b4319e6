/*
 * Loads and saves the settings object through the XML serializer, turning EXmlError into
 * EAppError. Two marks are kept: Modified, set by the two setters that compare values, and
 * DBChanged, set from outside; a successful Load or Save clears both, while a throw leaves them as
 * they were.
 */
#include "app/core/TSettings.h"

#include "app/core/UFunc.h"
#include "xml/XmlRtti.h"

TSettings* Settings = nullptr;

TSettings::TSettings(const QString& fileName, bool load, QObject* parent)
  : QObject(parent), m_fileName(fileName)
{
  // 8-bit text in any serialized object follows the workstations' code page.
  SetXmlAnsiConversion(FromAnsi, ToAnsi);
  if (load) Load();
}

void TSettings::Load()
{
  try {
    LoadFromXmlFile(this, m_fileName);
  } catch (const EXmlError& e) {
    throw EAppError(e.message());
  }
  m_modified = false;
  m_dbChanged = false;
}

void TSettings::Save()
{
  try {
    SaveToXmlFile(this, m_fileName);
  } catch (const EXmlError& e) {
    throw EAppError(e.message());
  }
  m_modified = false;
  m_dbChanged = false;
}

void TSettings::SetUpdatePeriod(int value)
{
  if (value == m_updatePeriod) return;
  m_updatePeriod = value;
  m_modified = true;
}

void TSettings::SetTimeInterval(int value)
{
  if (value == m_timeInterval) return;
  m_timeInterval = value;
  m_modified = true;
}
