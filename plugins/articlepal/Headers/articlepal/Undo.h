// Custom undo records the host keeps in its history: box entries put back
// or taken out (BoxUndo) and articles deleted or recreated (SeqUndo).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class Undo {
 public:
  explicit Undo(int16_t type) : type_(type) {}
  virtual ~Undo();
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  virtual void DoUndo() = 0;
  virtual void DoRedo() = 0;
  virtual void DoLazyRedo() {}

  static void RegisterUndoNames();
  static Undo* GetLazyRedoObject() { return sLazyRedoP; }
  static Undo* sLazyRedoP;
  // The four host undo types: add box, delete box, add article, delete
  // article (palette actions).
  static int16_t sUndoTypes[4];

 protected:
  int16_t type_;
};

class BoxUndo : public Undo {
 public:
  // type 0 deleted, 1 changed, 2 added; article id 0: every article that
  // holds the box.
  BoxUndo(int16_t type, int32_t uniqueId, int32_t articleId);
  void DoUndo() override;
  void DoRedo() override;
  void DoLazyRedo() override;
  const std::map<int32_t, int32_t>& Positions() const { return positions_; }

 private:
  void DoDelBoxUndoRedo(bool putBack);
  void DoChangeBoxUndoRedo();

  int32_t uniqueId_;
  std::map<int32_t, int32_t> positions_;  // article id -> entry position
};

class SeqUndo : public Undo {
 public:
  // type 0 article deleted, 1 article added.
  SeqUndo(int16_t type, int32_t articleId);
  void DoUndo() override;
  void DoRedo() override;

 private:
  void DoDelItemSeqUndoRedo(bool create);

  int32_t articleId_;
  std::vector<int32_t> uniqueIds_;
};

// Hands a record made by an item event to the host (adundo 4479 with kind 9,
// then 4480).
void RegisterItemUndo(Undo* u);

int32_t CustomUndoCallback(void* record);
int32_t CustomRedoCallback(void* record);
int32_t ClearUndoCallback(void* record);
