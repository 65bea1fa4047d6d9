#include "Tree.h"

#include "StringHelpers.h"

#include <new>

// Destruction, count and flatten never recurse over a tree's depth: until a registry is
// rebalanced, names inserted in sorted order form a chain as deep as it is long, and a
// hostile data file can make that chain long enough to exhaust the stack.

namespace {

// Smaller trees are left as they are when rebalancing.
const unsigned REBALANCE_MIN = 4;

// Right rotations bring the smallest node of a subtree to its top, without a left child
// and with the in-order sequence unchanged; it is then cut loose. Hands every node, in
// order and with both links cleared, to visit(node), which may delete it.
template <typename Visit>
void take_apart(Tree* node, Visit visit) {
    while (node != nullptr) {
        if (node->left != nullptr) {
            Tree* smaller = node->left;
            node->left = smaller->right;
            smaller->right = node;
            node = smaller;
        } else {
            Tree* next = node->right;
            node->right = nullptr;
            visit(node);
            node = next;
        }
    }
}

Tree* find_by(Tree* root, const char* key, int (*compare)(const char*, const char*)) {
    if (key == nullptr || *key == '\0') return nullptr;
    for (Tree* node = root; node != nullptr;) {
        int order = compare(key, node->name);
        if (order == 0) return node;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

} // namespace

Tree::~Tree() {
    Tree* smaller = left;
    Tree* greater = right;
    left = nullptr;
    right = nullptr;
    take_apart(smaller, [](Tree* node) { delete node; });
    take_apart(greater, [](Tree* node) { delete node; });
    delete[] name;
}

void Tree::insert(Tree* root, Tree* node) {
    node->left = nullptr;
    node->right = nullptr;
    if (root == nullptr) return;
    Tree* parent = root;
    for (;;) {
        Tree*& link = str_equal(node->name, parent->name) < 0 ? parent->left : parent->right;
        if (link == nullptr) {
            link = node;
            return;
        }
        parent = link;
    }
}

Tree* Tree::find(Tree* root, const char* key) {
    return find_by(root, key, str_equal);
}

Tree* Tree::find_path(Tree* root, const char* key) {
    return find_by(root, key, path_equal);
}

unsigned Tree::count(Tree* root) {
    unsigned nodes = 0;
    walk_in_order(root, [&nodes](Tree*) { ++nodes; });
    return nodes;
}

void Tree::flatten(Tree* root, Tree**& cursor) {
    take_apart(root, [&cursor](Tree* node) { *cursor++ = node; });
}

void Tree::build_balanced(Tree* node, Tree** array, unsigned lo, unsigned mid, unsigned hi) {
    if (lo < mid) {
        unsigned middle = lo + (mid - 1 - lo) / 2;
        node->left = array[middle];
        build_balanced(array[middle], array, lo, middle, mid - 1);
    }
    if (mid < hi) {
        unsigned middle = mid + 1 + (hi - mid - 1) / 2;
        node->right = array[middle];
        build_balanced(array[middle], array, mid + 1, middle, hi);
    }
}

Tree* Tree::rebalance(Tree* root) {
    unsigned nodes = count(root);
    if (nodes < REBALANCE_MIN) return root;
    Tree** array = new (std::nothrow) Tree*[nodes];
    if (array == nullptr) return root;
    Tree** cursor = array;
    flatten(root, cursor);
    unsigned middle = nodes / 2;
    Tree* balanced = array[middle];
    build_balanced(balanced, array, 0, middle, nodes - 1);
    delete[] array;
    return balanced;
}
