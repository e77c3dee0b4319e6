#pragma once
// Every definition the viewer knows: the loaded libraries, the merged lists per
// kind (first library to define a GUID wins), the sources read from the
// database, and the lookups by GUID.
#include "definitions/EvtObjects.h"
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TImageList;

class TEvtRegistry {
public:
  TEvtRegistry() = default;
  ~TEvtRegistry();
  TEvtRegistry(const TEvtRegistry&) = delete;
  TEvtRegistry& operator=(const TEvtRegistry&) = delete;

  // Library icons are appended here (not owned; may be null: no icons).
  TImageList* EvtImages = nullptr;
  // One line of the log pane per call.
  std::function<void(const QString&)> AddLog;

  // Loads and merges every "*.etd" of the folder (path ends with "/"), in the
  // order the file system lists them. Errors propagate (EAppError).
  void LoadLibraries(const QString& folder);

  int MergeSrcClasses(TetdLib& lib);
  int MergeEvtClasses(TetdLib& lib);
  int MergeCategories(TetdLib& lib);
  int MergeClassEvts(TetdLib& lib);
  // Links the merged events that still lack a category or a class.
  void LinkClassEvts();

  // O(1); the first object merged with that GUID, or null.
  TEvtCat* FindCategory(const GUID& g) const { return m_catByGuid.value(g, nullptr); }
  TEvtClass* FindEvtClass(const GUID& g) const { return m_evtClassByGuid.value(g, nullptr); }
  TEvtClassEvt* FindClassEvt(const GUID& g) const { return m_classEvtByGuid.value(g, nullptr); }
  TEvtSrcClass* FindSrcClass(const GUID& g) const { return m_srcClassByGuid.value(g, nullptr); }
  TEvtSrc* FindSource(const GUID& g) const { return m_sourceByGuid.value(g, nullptr); }

  int LibCount() const { return int(m_libs.size()); }
  TetdLib* LibAt(int index) const;
  int CategoryCount() const { return int(m_categories.size()); }
  TEvtCat* CategoryAt(int index) const;
  int SrcClassCount() const { return int(m_srcClasses.size()); }
  TEvtSrcClass* SrcClassAt(int index) const;
  int EvtClassCount() const { return int(m_evtClasses.size()); }
  TEvtClass* EvtClassAt(int index) const;
  int ClassEvtCount() const { return int(m_classEvts.size()); }
  TEvtClassEvt* ClassEvtAt(int index) const;
  int SourceCount() const { return int(m_sources.size()); }
  TEvtSrc* SourceAt(int index) const;

  // Appends a source; the registry takes ownership.
  void AddSource(TEvtSrc* source);
  // Frees every source and starts an empty list.
  void ResetSources();
  // DbId = -1 on every merged source class, category, event class and event.
  void ResetDbIds();
  // Frees everything in the order merged lists, libraries, sources.
  void Clear();

private:
  void Log(const QString& line) const { if (AddLog) AddLog(line); }
  int AddIcon(TBaseEvtObj& obj);
  template <class T>
  int MergeKind(std::vector<std::unique_ptr<T>>& libList, std::vector<T*>& merged,
                QHash<GUID, T*>& index, const QString& countLine);

  std::vector<std::unique_ptr<TetdLib>> m_libs;
  std::vector<TEvtCat*> m_categories;
  std::vector<TEvtSrcClass*> m_srcClasses;
  std::vector<TEvtClass*> m_evtClasses;
  std::vector<TEvtClassEvt*> m_classEvts;
  std::vector<std::unique_ptr<TEvtSrc>> m_sources;
  QHash<GUID, TEvtCat*> m_catByGuid;
  QHash<GUID, TEvtSrcClass*> m_srcClassByGuid;
  QHash<GUID, TEvtClass*> m_evtClassByGuid;
  QHash<GUID, TEvtClassEvt*> m_classEvtByGuid;
  QHash<GUID, TEvtSrc*> m_sourceByGuid;
};
