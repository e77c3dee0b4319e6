/*
 * Keeps the definition libraries and merges their objects into per-kind lists and GUID indexes.
 * LoadLibraries drives the work. For each library file it merges the four kinds in a fixed order,
 * fetching each object's icon, and then links events to their category and class by GUID. A
 * library that adds nothing is dropped. The merged lists and indexes hold raw pointers to objects
 * the libraries own, so Clear empties them before freeing the libraries; the sources are owned by
 * the registry itself.
 */
#include "definitions/TEvtRegistry.h"
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <dlfcn.h>

TEvtRegistry::~TEvtRegistry() { Clear(); }

// ---------------------------------------------------------------------------
// Icons: GetIcon names a resource and gives an address inside the module that
// holds it; the module's exported table EtdResources has the picture bytes.

static bool SameResourceName(const char16_t* a, const char16_t* b) {
  // Names are short; a bound keeps a name without terminator from running away.
  for (int i = 0; i < 256; ++i) {
    // Only ASCII letters are upper-cased, so u"icon" matches u"ICON" but other letters must match
    // exactly. The names match only when both reach their terminator at the same index.
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
  return false;
}

static QImage LoadModuleIcon(void* module, const char16_t* resName) {
  QImage img;
  if (!module || !resName) return img;
  Dl_info info{};
  // dladdr finds the shared object that contains the given address.
  if (!dladdr(module, &info) || !info.dli_fname || !*info.dli_fname) return img;
  // RTLD_NOLOAD only takes another reference to a module that is already loaded; the dlclose below
  // gives that reference back.
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return img; // only a module already loaded is asked
  auto table = static_cast<const EtdResource*>(dlsym(handle, ETD_RESOURCES));
  const bool byId = IS_INTRESOURCE(resName);
  // For an integer identifier, the pointer value itself is the number.
  const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(resName));
  // The scan stops at the entry whose Data is null, and in any case after 65536 entries.
  for (int i = 0; table && i < 65536 && table[i].Data; ++i) {
    const EtdResource& r = table[i];
    const bool match = byId ? (!r.Name && r.Id == id) : (r.Name && SameResourceName(r.Name, resName));
    if (!match) continue;
    // The first match ends the scan. Pictures of zero size or over 4 MiB are not decoded, and the
    // result then stays a null image.
    if (r.Size > 0 && r.Size <= 4u * 1024 * 1024) img.loadFromData(static_cast<const uchar*>(r.Data), int(r.Size));
    break;
  }
  dlclose(handle);
  return img;
}

// Returns -1 when there is no image list, when GetIcon fails or when no picture loads. Otherwise
// the new image index is also stored in obj.ImageIndex.
int TEvtRegistry::AddIcon(TBaseEvtObj& obj) {
  if (!EvtImages) return -1;
  void* module = nullptr;
  const char16_t* name = nullptr;
  if (!obj.GetIcon(module, name)) return -1;
  QImage img = LoadModuleIcon(module, name);
  if (img.isNull()) return -1;
  const QSize size(EvtImages->Width(), EvtImages->Height());
  // Scaling ignores the aspect ratio: a 32 x 24 picture put into a 16 x 16 list is stretched.
  if (img.size() != size) img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  obj.ImageIndex = EvtImages->Add(QPixmap::fromImage(img));
  return obj.ImageIndex;
}

// ---------------------------------------------------------------------------
// Loading and merging

void TEvtRegistry::LoadLibraries(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) return;
  const QStringList names = dir.entryList(QStringList{QStringLiteral("*.etd")},
                                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Unsorted);
  for (const QString& name : names) {
    // Plain concatenation, so the folder must end with "/".
    const QString path = folder + name;
    auto lib = std::make_unique<TetdLib>(path);
    Log(QStringLiteral("Загрузка %1").arg(path));
    // Kept before merging: a library that fails midway stays loaded because
    // some of its objects may already be in the merged lists.
    TetdLib* cur = lib.get();
    m_libs.push_back(std::move(lib));
    int added = MergeSrcClasses(*cur);
    added += MergeEvtClasses(*cur);
    added += MergeCategories(*cur);
    added += MergeClassEvts(*cur);
    // Linking runs after every library and fills only missing links. An event whose category or
    // class comes from a later library is linked once that library loads.
    LinkClassEvts();
    if (added < 1) {
      Log(QStringLiteral("Библиотека %1 не содержит ни одного определения").arg(path));
      // The library is last in m_libs. With nothing added, none of its objects are in the merged
      // lists, so freeing it leaves no pointer behind.
      m_libs.pop_back(); // unloads it
    }
  }
}

template <class T>
int TEvtRegistry::MergeKind(std::vector<std::unique_ptr<T>>& libList, std::vector<T*>& merged,
                            QHash<GUID, T*>& index, const QString& countLine) {
  Log(countLine.arg(libList.size()));
  int added = 0;
  for (auto& owned : libList) {
    T* obj = owned.get();
    // The icon is fetched even for an object that is skipped as a duplicate below.
    AddIcon(*obj);
    const QString name = obj->GetName();
    const QString guid = GuidToString(obj->GetGUID());
    // A duplicate is found through the index whether it comes from an earlier library or from the
    // same one, so the first object with a GUID wins.
    if (index.contains(obj->GetGUID())) {
      Log(QStringLiteral("  - %1 %2 already exists - skipped").arg(name, guid));
    } else {
      Log(QStringLiteral("  - %1 %2").arg(name, guid));
      merged.push_back(obj);
      index.insert(obj->GetGUID(), obj);
      ++added;
    }
  }
  return added;
}

int TEvtRegistry::MergeSrcClasses(TetdLib& lib) {
  return MergeKind(lib.SrcClasses, m_srcClasses, m_srcClassByGuid,
                   QStringLiteral("Найдено классов источников событий: %1"));
}

int TEvtRegistry::MergeEvtClasses(TetdLib& lib) {
  return MergeKind(lib.EvtClasses, m_evtClasses, m_evtClassByGuid, QStringLiteral("Найдено классов событий: %1"));
}

int TEvtRegistry::MergeCategories(TetdLib& lib) {
  return MergeKind(lib.Categories, m_categories, m_catByGuid, QStringLiteral("Найдено категорий событий: %1"));
}

int TEvtRegistry::MergeClassEvts(TetdLib& lib) {
  return MergeKind(lib.ClassEvts, m_classEvts, m_classEvtByGuid, QStringLiteral("Найдено событий классов: %1"));
}

void TEvtRegistry::LinkClassEvts() {
  // Merged GUIDs are unique per kind, so the lookup finds the one candidate
  // a scan of the list would.
  for (TEvtClassEvt* ev : m_classEvts) {
    if (!ev->Category) {
      if (TEvtCat* cat = FindCategory(ev->GetCategoryGUID())) ev->SetCategory(cat);
    }
    // Existing links are never replaced.
    if (!ev->EvtClass) {
      if (TEvtClass* cls = FindEvtClass(ev->GetClassGUID())) ev->SetEvtClass(cls);
    }
  }
}

// ---------------------------------------------------------------------------
// Lists

template <class P> static auto ListAt(const std::vector<P>& list, int index) {
  // Both a negative index and index == size throw. For owning lists, the if constexpr branch below
  // returns the raw pointer through get().
  if (index < 0 || size_t(index) >= list.size())
    throw EAppError(QStringLiteral("List index out of bounds (%1)").arg(index));
  if constexpr (std::is_pointer_v<P>) return list[size_t(index)];
  else return list[size_t(index)].get();
}

TetdLib* TEvtRegistry::LibAt(int index) const { return ListAt(m_libs, index); }
TEvtCat* TEvtRegistry::CategoryAt(int index) const { return ListAt(m_categories, index); }
TEvtSrcClass* TEvtRegistry::SrcClassAt(int index) const { return ListAt(m_srcClasses, index); }
TEvtClass* TEvtRegistry::EvtClassAt(int index) const { return ListAt(m_evtClasses, index); }
TEvtClassEvt* TEvtRegistry::ClassEvtAt(int index) const { return ListAt(m_classEvts, index); }
TEvtSrc* TEvtRegistry::SourceAt(int index) const { return ListAt(m_sources, index); }

void TEvtRegistry::AddSource(TEvtSrc* source) {
  if (!source) return;
  // The list takes ownership even of a source whose GUID is already present, but the index keeps
  // the first source with that GUID. A null source is ignored.
  m_sources.emplace_back(source);
  if (!m_sourceByGuid.contains(source->GUID)) m_sourceByGuid.insert(source->GUID, source);
}

void TEvtRegistry::ResetSources() {
  // The index is emptied before the list frees the sources, so it never holds a freed pointer.
  m_sourceByGuid.clear();
  m_sources.clear();
}

void TEvtRegistry::ResetDbIds() {
  for (auto* o : m_srcClasses) o->DbId = -1;
  for (auto* o : m_categories) o->DbId = -1;
  for (auto* o : m_evtClasses) o->DbId = -1;
  for (auto* o : m_classEvts) o->DbId = -1;
}

void TEvtRegistry::Clear() {
  // The merged lists and indexes point into library objects, so they go before the libraries are
  // freed.
  m_classEvts.clear();
  m_evtClasses.clear();
  m_srcClasses.clear();
  m_categories.clear();
  m_classEvtByGuid.clear();
  m_evtClassByGuid.clear();
  m_srcClassByGuid.clear();
  m_catByGuid.clear();
  for (auto& lib : m_libs) lib.reset(); // in load order, each unloading its module
  m_libs.clear();
  ResetSources();
}
