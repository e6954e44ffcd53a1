#pragma once
// Intrusive doubly linked rings with a sentinel root.
//
// An element derives from IgcDqNode<T, Cmp, D> once per queue it may be on;
// the tag D tells the bases apart. Linking and unlinking never allocate and
// never fail. Nothing here locks: a shared queue is guarded by its owner.
//
// Cmp is called as cmp(a, b) on two const nodes of the instance and returns
// non-zero exactly when a must stand strictly before b. The sort is not
// stable; where tied nodes end up is fixed by the steps of sort and
// takeMerge, which callers rely on, so keep their order of tests as it is.
//
// Neither destructor unlinks: take a node off its queue before destroying it,
// and empty a queue before destroying it.

#include <cstddef>
#include <iterator>

template <class T, class Cmp, class D> class IgcDqNodeRoot__;
template <class T, class Cmp, class D> class IgcDq;
template <class T, class Cmp, class D> class IgcDqIter;

template <class T, class Cmp, class D>
class IgcDqNode {
public:
    IgcDqNode() noexcept = default;
    // A copy is a new element: it starts on no queue, and assigning an
    // element's value leaves its place on its queue alone.
    IgcDqNode(IgcDqNode const&) noexcept {}
    IgcDqNode& operator=(IgcDqNode const&) noexcept { return *this; }
    virtual ~IgcDqNode() {}

    virtual bool isRoot() const { return false; }

    bool isLinked() const noexcept { return next_ != nullptr; }

    // Raw links: null while unlinked, the root at either end of a queue.
    IgcDqNode* nextNode() const noexcept { return next_; }
    IgcDqNode* prevNode() const noexcept { return prev_; }

    // Neighbouring elements; null at the ends of the queue or while unlinked.
    T* next() const { return Elem(next_); }
    T* prev() const { return Elem(prev_); }

    // Not valid on a root.
    T& element() noexcept { return static_cast<T&>(*this); }
    T const& element() const noexcept { return static_cast<T const&>(*this); }

    // The element of a node, or null for a null node or a root.
    static T* Elem(IgcDqNode* n)
    {
        return n == nullptr || n->isRoot() ? nullptr : static_cast<T*>(n);
    }

    // Harmless on a node that is on no queue.
    void remove() noexcept
    {
        if (next_ == nullptr)
            return;
        next_->prev_ = prev_;
        prev_->next_ = next_;
        next_ = nullptr;
        prev_ = nullptr;
    }

    // Toward the head while this node must stand before its predecessor;
    // never passes an equivalent node.
    void siftUp(Cmp const& cmp)
    {
        if (next_ == nullptr)
            return;
        while (!prev_->isRoot() && cmp(*this, *prev_) != 0)
            prev_->swapWithNext__();
    }

    // Toward the tail while the successor must stand before this node;
    // never passes an equivalent node.
    void siftDown(Cmp const& cmp)
    {
        if (next_ == nullptr)
            return;
        while (!next_->isRoot() && cmp(*next_, *this) != 0)
            swapWithNext__();
    }

protected:
    IgcDqNode* next_ = nullptr;
    IgcDqNode* prev_ = nullptr;

private:
    friend class IgcDq<T, Cmp, D>;

    // Links this node in right before `at`, which is linked.
    void linkBefore__(IgcDqNode* at) noexcept
    {
        next_ = at;
        prev_ = at->prev_;
        prev_->next_ = this;
        at->prev_ = this;
    }

    // Relinks so that this node follows its successor.
    void swapWithNext__() noexcept
    {
        IgcDqNode* const n = next_;
        IgcDqNode* const p = prev_;
        IgcDqNode* const nn = n->next_;
        p->next_ = n;
        n->prev_ = p;
        n->next_ = this;
        prev_ = n;
        next_ = nn;
        nn->prev_ = this;
    }
};

template <class T, class Cmp, class D>
class IgcDqNodeRoot__ : public IgcDqNode<T, Cmp, D> {
public:
    IgcDqNodeRoot__() noexcept
    {
        this->next_ = this;
        this->prev_ = this;
    }
    // A copied root would point at the original's ring.
    IgcDqNodeRoot__(IgcDqNodeRoot__ const&) = delete;
    IgcDqNodeRoot__& operator=(IgcDqNodeRoot__ const&) = delete;
    ~IgcDqNodeRoot__() override {}

    bool isRoot() const override { return true; }
};

// A position in a queue; the root is the end position.
template <class T, class Cmp, class D>
class IgcDqIter {
public:
    using Node = IgcDqNode<T, Cmp, D>;
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    IgcDqIter() noexcept = default;
    explicit IgcDqIter(Node* n) noexcept : node_(n) {}

    Node* node() const noexcept { return node_; }
    bool isEnd() const { return node_->isRoot(); }

    T& operator*() const noexcept { return node_->element(); }
    T* operator->() const noexcept { return &node_->element(); }

    IgcDqIter& operator++() noexcept
    {
        node_ = node_->nextNode();
        return *this;
    }
    IgcDqIter operator++(int) noexcept
    {
        IgcDqIter const was = *this;
        ++*this;
        return was;
    }
    IgcDqIter& operator--() noexcept
    {
        node_ = node_->prevNode();
        return *this;
    }
    IgcDqIter operator--(int) noexcept
    {
        IgcDqIter const was = *this;
        --*this;
        return was;
    }

    friend bool operator==(IgcDqIter a, IgcDqIter b) noexcept { return a.node_ == b.node_; }

private:
    Node* node_ = nullptr;
};

template <class T, class Cmp, class D>
class IgcDq {
public:
    using Node = IgcDqNode<T, Cmp, D>;
    using Root = IgcDqNodeRoot__<T, Cmp, D>;
    using Iter = IgcDqIter<T, Cmp, D>;

    IgcDq() noexcept = default;
    IgcDq(IgcDq const&) = delete;
    IgcDq& operator=(IgcDq const&) = delete;

    Node* root() noexcept { return &root_; }
    Node const* root() const noexcept { return &root_; }

    bool isEmpty() const noexcept { return root_.nextNode() == &root_; }

    // The root when the queue is empty.
    Node* firstNode() const noexcept { return root_.nextNode(); }
    Node* lastNode() const noexcept { return root_.prevNode(); }

    // Null when the queue is empty.
    T* first() const { return isEmpty() ? nullptr : &firstNode()->element(); }
    T* last() const { return isEmpty() ? nullptr : &lastNode()->element(); }

    Iter begin() noexcept { return Iter(firstNode()); }
    Iter end() noexcept { return Iter(&root_); }

    // The node must be unlinked.
    void addHead(Node* x) noexcept { x->linkBefore__(firstNode()); }
    void addTail(Node* x) noexcept { x->linkBefore__(&root_); }
    // `at` is a node of this queue or its root (then this is addTail).
    void insertBefore(Node* x, Node* at) noexcept { x->linkBefore__(at); }

    // Takes the first node off; null when the queue is empty.
    T* removeHead() noexcept
    {
        T* const x = first();
        if (x != nullptr)
            static_cast<Node*>(x)->remove();
        return x;
    }

    // Walks the ring; no count is kept.
    int count() const noexcept
    {
        int n = 0;
        for (Node const* x = firstNode(); x != &root_; x = x->nextNode())
            ++n;
        return n;
    }

    // Moves the nodes from `first` up to, not including, `end` (both on one
    // queue, `end` possibly its root) to the tail of this queue. Constant
    // time whatever the length of the run.
    void takeRun(Node* first, Node* end) noexcept
    {
        if (first == end)
            return;
        Node* const last = end->prev_;
        Node* const before = first->prev_;
        before->next_ = end;
        end->prev_ = before;
        Node* const tail = root_.prev_;
        tail->next_ = first;
        first->prev_ = tail;
        last->next_ = &root_;
        root_.prev_ = last;
    }

    // Moves every node of `from` to the tail of this queue.
    void takeAll(IgcDq& from) noexcept { takeRun(from.firstNode(), &from.root_); }

    // `n` must be the number of nodes on the queue. Top-down merge sort whose
    // temporaries live in this frame, so it never allocates.
    void sort(Cmp const& cmp, int n)
    {
        if (n < 2)
            return;
        if (n == 2) {
            Node* const a = firstNode();
            if (cmp(*a, *lastNode()) == 0) {
                a->remove();
                addTail(a);
            }
            return;
        }
        int const h = n / 2;
        Node* m = firstNode();
        for (int i = 0; i < h; ++i)
            m = m->nextNode();
        IgcDq left;
        IgcDq right;
        right.takeRun(m, &root_);
        left.takeRun(firstNode(), &root_);
        if (h > 1)
            left.sort(cmp, h);
        if (n - h > 1)
            right.sort(cmp, n - h);
        takeMerge(left, right, cmp);
    }

    // Appends the nodes of the sorted queues a and b in merged order; a and b
    // end empty. Queues that do not interleave cost two comparisons at most;
    // otherwise whole runs move at once.
    void takeMerge(IgcDq& a, IgcDq& b, Cmp const& cmp)
    {
        for (;;) {
            if (a.isEmpty()) {
                takeAll(b);
                return;
            }
            if (b.isEmpty()) {
                takeAll(a);
                return;
            }
            Node* const af = a.firstNode();
            Node* const bf = b.firstNode();
            if (cmp(*bf, *a.lastNode()) == 0) {
                takeAll(a);
                takeAll(b);
                return;
            }
            if (cmp(*af, *b.lastNode()) == 0) {
                takeAll(b);
                takeAll(a);
                return;
            }
            if (cmp(*af, *bf) != 0) {
                takeRun(af, a.runBefore__(af, *bf, cmp));
            } else if (cmp(*bf, *af) != 0) {
                takeRun(bf, b.runBefore__(bf, *af, cmp));
            } else {
                // Equivalent heads alternate, a's first.
                af->remove();
                addTail(af);
                bf->remove();
                addTail(bf);
            }
        }
    }

    void reverse() noexcept
    {
        IgcDq tmp;
        while (!isEmpty()) {
            Node* const x = firstNode();
            x->remove();
            tmp.addHead(x);
        }
        while (!tmp.isEmpty()) {
            Node* const x = tmp.firstNode();
            x->remove();
            addTail(x);
        }
    }

private:
    // The first node after `from` that does not stand before `key`, or the
    // root; `from` itself is known to stand before it.
    Node* runBefore__(Node* from, Node const& key, Cmp const& cmp)
    {
        Node* x = from->nextNode();
        while (x != &root_ && cmp(*x, key) != 0)
            x = x->nextNode();
        return x;
    }

    Root root_;
};
