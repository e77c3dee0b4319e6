#pragma once
// The filter tree: three fixed roots listing sources by source class, the
// event categories, and the event classes with their events, each with a
// check box; the check marks decide what the event query fetches.
#include <QAbstractItemModel>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class TEvtRegistry;
class TImageList;
class TBaseEvtObj;
class TEvtSrc;

enum class TNodeKind : quint8 { Root, SrcClass, Source, Category, EvtClass, ClassEvt };

// The record of one tree node. Item is not owned: a definition object of the
// registry's lists (TBaseEvtObj*) or a TEvtSrc*, null for roots.
struct TNodeCatData {
  QString Text;         // caption of a root; empty otherwise
  qint32 ImageIndex = 0; // image of a root (0, 1 or 2)
  void* Item = nullptr;
  TNodeKind Kind = TNodeKind::Root;
  TBaseEvtObj* Obj() const;
  TEvtSrc* Src() const;
};

class TFilterTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit TFilterTreeModel(QObject* parent = nullptr);
  ~TFilterTreeModel() override;

  // Pictures of the nodes (not owned; may be null).
  TImageList* Images = nullptr;

  // Rebuilds from the registry: every node checked; collapsed by the view's
  // reset. Hidden definitions are admitted only in debug mode.
  void BuildTree(TEvtRegistry& registry, bool debugMode);
  void Clear();

  // The four working lists of the event query, ids as decimal texts, in
  // depth-first tree order.
  void CollectSelection(QStringList& checkedSources, QStringList& uncheckedSources, QStringList& categories,
                        QStringList& events) const;

  // Node record of an index (null for the invisible root).
  const TNodeCatData* NodeData(const QModelIndex& index) const;
  // Sets a node's check state with tri-state tracking (as a click does).
  bool SetCheckState(const QModelIndex& index, Qt::CheckState state);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // vtMainGetText: caption of column 0 (a definition's name is a call into its
  // library and raises EAppError when that fails).
  QString vtMainGetText(const QModelIndex& index) const;
  // vtMainGetImageIndexEx for the normal/selected image of column 0.
  int vtMainGetImageIndexEx(const QModelIndex& index) const;

  struct Node;

private:
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(Node* node) const;
  Node* AddNode(Node* parent, TNodeKind kind, void* item, const QString& text, int imageIndex);
  void SetSubtree(Node* node, Qt::CheckState state);
  void NotifySubtree(Node* node);
  void ReportNameError(Node* node, const QString& message) const;

  std::unique_ptr<Node> m_root;
  mutable bool m_errorQueued = false;
};
