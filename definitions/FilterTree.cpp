/*
 * Presents the registry's definitions as a one-column check tree for event filtering. Three
 * top-level groups, for sources under their source classes, for categories, and for event classes
 * with their class events, hang under an invisible root node. Each node keeps its kind and an
 * untyped item pointer that Obj() and Src() cast back by kind, and captions and icons are read
 * from the items when painted. Checking a node sets its whole subtree and updates its ancestors
 * through per-node counters of fully checked and fully unchecked children. CollectSelection turns
 * the checked nodes into lists of database ids.
 */
#include "definitions/FilterTree.h"
#include "definitions/EvtObjects.h"
#include "definitions/TEvtRegistry.h"
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include <QHash>
#include <QPixmap>
#include <QTimer>

// Hidden unless in debug mode: service definitions of the system.
static constexpr GUID HiddenSrcClass = {0x0B89C75F, 0xC01F, 0x472D, {0xB5, 0x6E, 0x5A, 0xC9, 0x82, 0x0E, 0x50, 0x6C}};
static constexpr GUID HiddenCategory1 = {0x75DAB8E2, 0xF48F, 0x4BBC, {0xB3, 0x7C, 0x08, 0xFC, 0x8F, 0x37, 0x24, 0x32}};
static constexpr GUID HiddenCategory2 = {0x1E4AAC42, 0x9C3B, 0x4427, {0x82, 0x2C, 0x90, 0xC2, 0x84, 0x9D, 0xB8, 0xD0}};
static constexpr GUID HiddenEvtClass1 = {0xAFA37F4A, 0xCF8B, 0x4FAF, {0xA1, 0x2E, 0x00, 0xAF, 0x16, 0xC4, 0xDD, 0x01}};
static constexpr GUID HiddenEvtClass2 = {0x65975EBC, 0x182B, 0x4E31, {0xAF, 0x8F, 0x31, 0x77, 0xC4, 0x5D, 0xE1, 0x26}};

TBaseEvtObj* TNodeCatData::Obj() const {
  // Root groups carry no item and sources point to a TEvtSrc, so only the other kinds yield a
  // TBaseEvtObj.
  return Kind == TNodeKind::Root || Kind == TNodeKind::Source ? nullptr : static_cast<TBaseEvtObj*>(Item);
}
TEvtSrc* TNodeCatData::Src() const { return Kind == TNodeKind::Source ? static_cast<TEvtSrc*>(Item) : nullptr; }

struct TFilterTreeModel::Node {
  TNodeCatData Data;
  Node* Parent = nullptr;
  // Row is the node's index in its parent's Children; nodes are only ever appended, so it stays
  // valid.
  int Row = 0;
  std::vector<std::unique_ptr<Node>> Children;
  Qt::CheckState Check = Qt::Checked;
  bool TriState = false;
  bool NameFailed = false;
  // Children fully checked / fully unchecked: a parent's state follows in O(1).
  int CheckedKids = 0;
  int UncheckedKids = 0;
};

TFilterTreeModel::TFilterTreeModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}
TFilterTreeModel::~TFilterTreeModel() = default;

TFilterTreeModel::Node* TFilterTreeModel::NodeOf(const QModelIndex& index) const {
  // An invalid index stands for the invisible root, so top-level calls land on m_root.
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex TFilterTreeModel::IndexOf(Node* node) const {
  // The invisible root maps to an invalid index, which makes the three groups top-level rows.
  if (!node || node == m_root.get()) return QModelIndex();
  return createIndex(node->Row, 0, node);
}

const TNodeCatData* TFilterTreeModel::NodeData(const QModelIndex& index) const {
  return index.isValid() ? &NodeOf(index)->Data : nullptr;
}

QModelIndex TFilterTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists; other columns and negative or out-of-range rows give an invalid index.
  if (column != 0 || row < 0) return QModelIndex();
  Node* p = NodeOf(parent);
  if (size_t(row) >= p->Children.size()) return QModelIndex();
  return createIndex(row, 0, p->Children[size_t(row)].get());
}

QModelIndex TFilterTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return QModelIndex();
  return IndexOf(NodeOf(child)->Parent);
}

int TFilterTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return int(NodeOf(parent)->Children.size());
}

int TFilterTreeModel::columnCount(const QModelIndex&) const { return 1; }

Qt::ItemFlags TFilterTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QString TFilterTreeModel::vtMainGetText(const QModelIndex& index) const {
  if (!index.isValid() || index.column() != 0) return QString();
  const TNodeCatData& d = NodeOf(index)->Data;
  switch (d.Kind) {
  case TNodeKind::Root: return d.Text;
  case TNodeKind::Source: return d.Src()->Name;
  // GetName may throw EAppError, which data() catches.
  default: return d.Obj()->GetName();
  }
}

int TFilterTreeModel::vtMainGetImageIndexEx(const QModelIndex& index) const {
  if (!index.isValid() || index.column() != 0) return -1;
  const TNodeCatData& d = NodeOf(index)->Data;
  switch (d.Kind) {
  case TNodeKind::Root: return d.ImageIndex;
  case TNodeKind::Source: return d.Src()->ImageIndex;
  default: return d.Obj()->ImageIndex;
  }
}

// A caption that cannot be read must not break painting: the error travels
// to the application's error handler from the event loop, once per node and
// build, and the node shows no text meanwhile.
void TFilterTreeModel::ReportNameError(Node* node, const QString& message) const {
  node->NameFailed = true;
  // While one report is waiting in the event loop, further failures only mark their node.
  // NameFailed stops data() from asking that node again until the tree is rebuilt.
  if (m_errorQueued) return;
  m_errorQueued = true;
  QTimer::singleShot(0, const_cast<TFilterTreeModel*>(this), [this, message] {
    // The flag is cleared before throwing, so a later failure can be queued again; the throw
    // happens in the timer callback, outside painting.
    m_errorQueued = false;
    throw EAppError(message);
  });
}

QVariant TFilterTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() != 0) return QVariant();
  Node* n = NodeOf(index);
  switch (role) {
  case Qt::DisplayRole:
    if (n->NameFailed) return QString();
    try {
      return vtMainGetText(index);
    } catch (const EAppError& e) {
      ReportNameError(n, e.message());
      return QString();
    }
  case Qt::DecorationRole: {
    if (!Images) return QVariant();
    // Images is optional, and an index with no pixmap shows no icon.
    QPixmap pm = Images->Pixmap(vtMainGetImageIndexEx(index));
    return pm.isNull() ? QVariant() : QVariant(pm);
  }
  case Qt::CheckStateRole: return int(n->Check);
  default: return QVariant();
  }
}

bool TFilterTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid()) return false;
  return SetCheckState(index, Qt::CheckState(value.toInt()));
}

void TFilterTreeModel::SetSubtree(Node* node, Qt::CheckState state) {
  node->Check = state;
  const int n = int(node->Children.size());
  // The counters are reset to match the new uniform state: with 3 children and Checked,
  // CheckedKids becomes 3 and UncheckedKids 0.
  node->CheckedKids = state == Qt::Checked ? n : 0;
  node->UncheckedKids = state == Qt::Unchecked ? n : 0;
  for (auto& c : node->Children) SetSubtree(c.get(), state);
}

void TFilterTreeModel::NotifySubtree(Node* node) {
  // One dataChanged per child row range, so views repaint the checkbox of every descendant.
  if (node->Children.empty()) return;
  emit dataChanged(IndexOf(node->Children.front().get()), IndexOf(node->Children.back().get()),
                   {Qt::CheckStateRole});
  for (auto& c : node->Children) NotifySubtree(c.get());
}

static void CountKid(int& checked, int& unchecked, Qt::CheckState s, int delta) {
  // PartiallyChecked children count in neither counter.
  if (s == Qt::Checked) checked += delta;
  else if (s == Qt::Unchecked) unchecked += delta;
}

bool TFilterTreeModel::SetCheckState(const QModelIndex& index, Qt::CheckState state) {
  if (!index.isValid()) return false;
  if (state == Qt::PartiallyChecked) state = Qt::Checked; // a click on a mixed node checks it
  Node* node = NodeOf(index);
  Qt::CheckState old = node->Check;
  // The node and all its descendants take the new state first, and the ancestors are fixed
  // afterwards.
  SetSubtree(node, state);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  NotifySubtree(node);
  // Up the tree, as long as a state changes.
  Qt::CheckState now = state;
  // Each step moves one child from its old to its new state in the parent's counters and
  // recomputes the parent. The walk stops once a parent's state is unchanged or the invisible root
  // is reached. Example: in a class with 3 checked sources, unchecking one gives CheckedKids 2 and
  // UncheckedKids 1, so the class becomes PartiallyChecked, and the group above it loses one
  // checked child in the same way.
  for (Node* p = node->Parent; p && p != m_root.get() && old != now; p = p->Parent) {
    CountKid(p->CheckedKids, p->UncheckedKids, old, -1);
    CountKid(p->CheckedKids, p->UncheckedKids, now, +1);
    const int n = int(p->Children.size());
    Qt::CheckState next = p->CheckedKids == n ? Qt::Checked
                          : p->UncheckedKids == n ? Qt::Unchecked
                                                  : Qt::PartiallyChecked;
    old = p->Check;
    now = next;
    if (old != now) {
      p->Check = now;
      QModelIndex pi = IndexOf(p);
      emit dataChanged(pi, pi, {Qt::CheckStateRole});
    }
  }
  return true;
}

TFilterTreeModel::Node* TFilterTreeModel::AddNode(Node* parent, TNodeKind kind, void* item, const QString& text,
                                                  int imageIndex) {
  auto n = std::make_unique<Node>();
  n->Data.Kind = kind;
  n->Data.Item = item;
  n->Data.Text = text;
  n->Data.ImageIndex = imageIndex;
  n->Parent = parent;
  // Row and the parent's CheckedKids assume that a new child starts Checked and is appended last.
  n->Row = int(parent->Children.size());
  n->Check = Qt::Checked;
  n->TriState = kind == TNodeKind::Root || kind == TNodeKind::SrcClass || kind == TNodeKind::EvtClass;
  parent->Children.push_back(std::move(n));
  parent->CheckedKids++;
  return parent->Children.back().get();
}

void TFilterTreeModel::Clear() {
  beginResetModel();
  m_root = std::make_unique<Node>();
  endResetModel();
}

void TFilterTreeModel::BuildTree(TEvtRegistry& reg, bool debugMode) {
  beginResetModel();
  m_root = std::make_unique<Node>();
  // beginResetModel and endResetModel must pair even when a registry call throws, which is why the
  // catch ends the reset before rethrowing.
  try {
    // Sources grouped by class id once, keeping the list's order.
    QHash<qint32, std::vector<TEvtSrc*>> byClass;
    // The key is the source's ClassId, which is matched below against each source class's DbId.
    for (int i = 0; i < reg.SourceCount(); ++i) byClass[reg.SourceAt(i)->ClassId].push_back(reg.SourceAt(i));

    Node* sources = AddNode(m_root.get(), TNodeKind::Root, nullptr, QStringLiteral("Источники"), 0);
    for (int i = 0; i < reg.SrcClassCount(); ++i) {
      TEvtSrcClass* cls = reg.SrcClassAt(i);
      // A source class is shown when it is in the database and is not the hidden service class, or
      // in debug mode regardless.
      if (!((cls->GetGUID() != HiddenSrcClass && cls->IsInDatabase()) || debugMode)) continue;
      Node* cn = AddNode(sources, TNodeKind::SrcClass, cls, QString(), 0);
      // In debug mode, a class missing from the database is shown without sources.
      if (!cls->IsInDatabase()) continue;
      auto it = byClass.constFind(cls->DbId);
      if (it == byClass.constEnd()) continue;
      for (TEvtSrc* src : *it) {
        AddNode(cn, TNodeKind::Source, src, QString(), 0);
        // Sources take their class's icon.
        src->ImageIndex = cls->ImageIndex;
      }
    }

    Node* cats = AddNode(m_root.get(), TNodeKind::Root, nullptr, QStringLiteral("Категории"), 1);
    for (int i = 0; i < reg.CategoryCount(); ++i) {
      TEvtCat* cat = reg.CategoryAt(i);
      const GUID& g = cat->GetGUID();
      // Categories follow the same rule: in the database and not hidden, or any category in debug
      // mode.
      if ((g != HiddenCategory1 && g != HiddenCategory2 && cat->IsInDatabase()) || debugMode)
        AddNode(cats, TNodeKind::Category, cat, QString(), 0);
    }

    Node* classes = AddNode(m_root.get(), TNodeKind::Root, nullptr, QStringLiteral("Классы событий"), 2);
    for (int i = 0; i < reg.EvtClassCount(); ++i) {
      TEvtClass* cls = reg.EvtClassAt(i);
      const GUID& g = cls->GetGUID();
      if (!((g != HiddenEvtClass1 && g != HiddenEvtClass2 && cls->IsInDatabase()) || debugMode)) continue;
      Node* cn = AddNode(classes, TNodeKind::EvtClass, cls, QString(), 0);
      // Class events are found by scanning the whole list for each class, matching the EvtClass
      // pointer set through SetEvtClass; only events in the database are shown, even in debug
      // mode.
      for (int k = 0; k < reg.ClassEvtCount(); ++k) {
        TEvtClassEvt* ev = reg.ClassEvtAt(k);
        if (ev->EvtClass != cls || !ev->IsInDatabase()) continue;
        AddNode(cn, TNodeKind::ClassEvt, ev, QString(), 0);
        // A class event takes the icon of its category when the registry finds one for its GUID.
        if (TEvtCat* cat = reg.FindCategory(ev->GetCategoryGUID())) ev->ImageIndex = cat->ImageIndex;
      }
    }
  } catch (...) {
    endResetModel();
    throw;
  }
  endResetModel();
}

void TFilterTreeModel::CollectSelection(QStringList& checkedSources, QStringList& uncheckedSources,
                                        QStringList& categories, QStringList& events) const {
  // Depth first in tree order, without recursion.
  std::vector<std::pair<const Node*, size_t>> stack;
  stack.emplace_back(m_root.get(), 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->Children.size()) {
      stack.pop_back();
      continue;
    }
    // next is advanced before any push, since a push may move the vector that node and next refer
    // into.
    const Node* n = node->Children[next++].get();
    const TNodeCatData& d = n->Data;
    switch (d.Kind) {
    case TNodeKind::Source: {
      const qint32 id = d.Src()->Id;
      // Only sources with a positive id are listed; checked and unchecked ones go to separate
      // lists.
      if (id > 0) {
        if (n->Check == Qt::Checked) checkedSources << QString::number(id);
        else if (n->Check == Qt::Unchecked) uncheckedSources << QString::number(id);
      }
      break;
    }
    case TNodeKind::Category:
      // Categories and class events are listed only when they are checked and stored in the
      // database.
      if (n->Check == Qt::Checked && d.Obj()->DbId > 0) categories << QString::number(d.Obj()->DbId);
      break;
    case TNodeKind::ClassEvt:
      if (n->Check == Qt::Checked && d.Obj()->DbId > 0) events << QString::number(d.Obj()->DbId);
      break;
    default: break;
    }
    // Children of groups and classes are visited too, though those nodes add nothing themselves.
    if (!n->Children.empty()) stack.emplace_back(n, 0);
  }
}
