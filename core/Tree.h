// Tree: the node of a binary search tree keyed by name, the base of every named
// registry of the core (container members, font styles, schemes, themes, slide shows).
//
// A registry is held by a root pointer; null is the empty registry. Names smaller in
// byte order go left, equal or greater ones right, so an in-order walk visits the names
// in byte order and equal names in the order they were inserted. Each node owns its
// name and both subtrees: deleting the root deletes the whole registry, every node
// through its own virtual destructor.
#pragma once

class Tree {
public:
    char* name = nullptr;  // the key; a string holder owned by the node
    Tree* left = nullptr;  // names smaller than name; owned
    Tree* right = nullptr; // names equal to or greater than name; owned

    Tree() = default;
    // Takes over name, a new[] text (or null).
    explicit Tree(char* name) : name(name) {}
    // Destroys the left subtree, then the right one, then frees the name.
    virtual ~Tree();

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Hangs node (its links cleared first) at the first empty link on its path from root:
    // left when its name is smaller, else right, so equal names go right. A null root
    // does nothing; the caller stores the first node as the root itself.
    static void insert(Tree* root, Tree* node);
    // The first node on the path from root whose name equals key; null when key is
    // empty or null, or when there is none.
    static Tree* find(Tree* root, const char* key);
    // As find, with '\' and '/' counted equal: the key "pics\a.jpg" finds "pics/a.jpg".
    static Tree* find_path(Tree* root, const char* key);
    // The number of nodes.
    static unsigned count(Tree* root);
    // Hands every node to visit(node) in name order, without recursion or allocation: a
    // tree that was never rebalanced can be a chain as deep as it is long. Each left
    // subtree's last node is threaded back to its parent for the way up and the thread is
    // cut on the way back, so the tree ends as it was; visit must not change the links.
    template <typename Visit>
    static void walk_in_order(Tree* root, Visit visit);
    // Writes the nodes in order at cursor, advancing it, and clears every node's links.
    static void flatten(Tree* root, Tree**& cursor);
    // Hangs the balanced subtrees of array[lo..hi] below node = array[mid].
    static void build_balanced(Tree* node, Tree** array, unsigned lo, unsigned mid, unsigned hi);
    // Rebuilds a tree of more than three nodes as a balanced one and answers its new root,
    // which the caller stores; smaller trees, or a failed allocation, answer root unchanged.
    static Tree* rebalance(Tree* root);

    // Registries are read from untrusted sources whose names often come sorted, which makes
    // plain insertion a chain and reading it quadratic. The two builders below keep the
    // in-order sequence of plain insertion exactly (names in byte order, equal names in
    // the order they came), so the rebalance that ends the reading gives the same tree.

    // What insert_bounded keeps about a registry from one insertion to the next; a fresh
    // one goes with an empty registry.
    struct Growth {
        unsigned nodes = 0;   // in the registry
        bool appended = true; // every node came with a name no smaller than any before it
    };
    // Inserts node as insert does, into the registry at root (stored here when it is the
    // first), growth telling what it holds. A subtree that grows far deeper than balanced
    // is rebuilt balanced, so each insertion walks a path of logarithmic length, and so
    // does find_first. Names that keep coming in order cost no rebuilds at all.
    static void insert_bounded(Tree*& root, Tree* node, Growth& growth);
    // The first node in name order whose name equals key: the one find would answer in
    // the tree of plain insertion (the earliest inserted of equal names); null as find.
    static Tree* find_first(Tree* root, const char* key);
    // The very tree that inserting nodes[0], nodes[1], ... one by one with insert gives
    // (chains included), built in n log n: sorted stably by name, then hung in the order
    // of insertion. Null for no nodes.
    static Tree* build_as_inserted(Tree** nodes, unsigned count);
};

template <typename Visit>
void Tree::walk_in_order(Tree* root, Visit visit) {
    Tree* node = root;
    while (node != nullptr) {
        if (node->left == nullptr) {
            visit(node);
            node = node->right;
            continue;
        }
        Tree* before = node->left;
        while (before->right != nullptr && before->right != node)
            before = before->right;
        if (before->right == nullptr) {
            before->right = node;
            node = node->left;
        } else {
            before->right = nullptr;
            visit(node);
            node = node->right;
        }
    }
}
