#include "Tree.h"

#include "StringHelpers.h"

#include <algorithm>
#include <cstdint>
#include <new>

// Destruction, count and flatten never recurse over a tree's depth: until a registry is
// rebalanced, names inserted in sorted order form a chain as deep as it is long, and a
// hostile data file can make that chain long enough to exhaust the stack.

namespace {

// Smaller trees are left as they are when rebalancing.
const unsigned REBALANCE_MIN = 4;

// insert_bounded keeps every subtree's larger side within 2/3 of the subtree (a scapegoat
// tree), so no path is longer than log base 3/2 of the node count: below 64 for any count
// an unsigned holds.
const unsigned MAX_BOUNDED_DEPTH = 64;

// The longest path allowed in a tree of nodes nodes: log base 3/2, rounded down.
unsigned depth_limit(unsigned nodes) {
    unsigned depth = 0;
    for (double reach = 1.5; reach <= nodes; reach *= 1.5)
        ++depth;
    return depth;
}

// The nodes of a subtree of a tree insert_bounded keeps, with a stack as deep as such a
// tree can be and without writing to the nodes (count threads them); count itself when the
// subtree is deeper after all.
unsigned bounded_count(Tree* root) {
    Tree* stack[MAX_BOUNDED_DEPTH + 1];
    unsigned height = 0;
    unsigned nodes = 0;
    if (root != nullptr) stack[height++] = root;
    while (height > 0) {
        if (height + 2 > MAX_BOUNDED_DEPTH + 1) return Tree::count(root);
        Tree* node = stack[--height];
        ++nodes;
        if (node->left != nullptr) stack[height++] = node->left;
        if (node->right != nullptr) stack[height++] = node->right;
    }
    return nodes;
}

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

namespace {

// Rebalances a subtree whose nodes are already counted. Most subtrees the scapegoat rule
// rebuilds are small: they are laid out on the stack rather than in a fresh allocation.
Tree* rebalance_counted(Tree* root, unsigned nodes) {
    if (nodes < REBALANCE_MIN) return root;
    Tree* on_stack[256] = {};
    Tree** array = nodes <= 256 ? on_stack : new (std::nothrow) Tree*[nodes];
    if (array == nullptr) return root;
    Tree** cursor = array;
    Tree::flatten(root, cursor);
    unsigned middle = nodes / 2;
    Tree* balanced = array[middle];
    Tree::build_balanced(balanced, array, 0, middle, nodes - 1);
    if (array != on_stack) delete[] array;
    return balanced;
}

// Names that keep coming in order are hung as a binary counter counts: the right edge
// holds one node for every bit set in the number of nodes, each with a perfect tree of the
// bit's size less one on its left. A new name goes at the bottom of the edge, and the carry
// of the count joins the lowest blocks, two equal ones at a time: the node of smaller names
// takes the other's perfect tree as its right side and becomes that node's left. No path
// is then longer than the bits of the count plus one, and each insertion moves a constant
// number of links on average, where a rebuild would go over ever larger subtrees of nodes
// long out of the cache. The names keep their order.
bool append_counting(Tree*& root, Tree* node, unsigned before) {
    Tree* edge[MAX_BOUNDED_DEPTH + 1];
    unsigned length = 0;
    for (Tree* on = root; on != nullptr; on = on->right) {
        if (length == MAX_BOUNDED_DEPTH) return false;
        edge[length++] = on;
    }
    edge[length - 1]->right = node;
    edge[length++] = node;
    for (unsigned carry = before; (carry & 1) != 0 && length >= 2; carry >>= 1) {
        Tree* lower = edge[length - 2];
        Tree* upper = edge[length - 1];
        lower->right = upper->left;
        upper->left = lower;
        if (length >= 3)
            edge[length - 3]->right = upper;
        else
            root = upper;
        edge[length - 2] = upper;
        --length;
    }
    return true;
}

} // namespace

Tree* Tree::rebalance(Tree* root) {
    return rebalance_counted(root, count(root));
}

void Tree::insert_bounded(Tree*& root, Tree* node, Growth& growth) {
    node->left = nullptr;
    node->right = nullptr;
    const unsigned before = growth.nodes++;
    const unsigned nodes = growth.nodes;
    if (root == nullptr) {
        root = node;
        return;
    }
    // Names mostly come in order: one no smaller than the largest goes down the right
    // edge, where every comparison would send it right anyway.
    Tree* largest = root;
    while (largest->right != nullptr)
        largest = largest->right;
    const bool at_the_end = str_equal(node->name, largest->name) >= 0;
    if (at_the_end && growth.appended && append_counting(root, node, before)) return;
    // From here on the shape is the scapegoat rule's.
    growth.appended = false;
    // The path from the root down to node's parent; depth is node's own depth.
    Tree* path[MAX_BOUNDED_DEPTH];
    unsigned depth = 0;
    Tree* parent = root;
    for (;;) {
        if (depth < MAX_BOUNDED_DEPTH) path[depth] = parent;
        ++depth;
        Tree*& link = !at_the_end && str_equal(node->name, parent->name) < 0 ? parent->left : parent->right;
        if (link == nullptr) {
            link = node;
            break;
        }
        parent = link;
    }
    if (depth <= depth_limit(nodes)) return;
    if (depth > MAX_BOUNDED_DEPTH) {
        // Only a tree that was built some other way is this deep: rebuild it whole.
        root = rebalance(root);
        return;
    }
    // Up the path to the first ancestor whose side towards node holds more than 2/3 of
    // it; one exists, since node lies deeper than a tree of that balance can reach.
    Tree* child = node;
    unsigned size = 1;
    for (unsigned i = depth; i-- > 0;) {
        Tree* up = path[i];
        Tree* other = up->left == child ? up->right : up->left;
        unsigned up_size = size + 1 + bounded_count(other);
        if (3 * static_cast<uint64_t>(size) > 2 * static_cast<uint64_t>(up_size)) {
            // The walk up has counted the subtree: it is not walked again for that.
            Tree* rebuilt = rebalance_counted(up, up_size);
            if (i == 0)
                root = rebuilt;
            else if (path[i - 1]->left == up)
                path[i - 1]->left = rebuilt;
            else
                path[i - 1]->right = rebuilt;
            return;
        }
        child = up;
        size = up_size;
    }
}

Tree* Tree::find_first(Tree* root, const char* key) {
    if (key == nullptr || *key == '\0') return nullptr;
    Tree* found = nullptr;
    for (Tree* node = root; node != nullptr;) {
        int order = str_equal(key, node->name);
        if (order == 0) found = node;
        // Equal names that came earlier lie to the left.
        node = order <= 0 ? node->left : node->right;
    }
    return found;
}

Tree* Tree::build_as_inserted(Tree** nodes, unsigned count) {
    if (count == 0) return nullptr;
    unsigned* order = new (std::nothrow) unsigned[count];
    unsigned* spine = new (std::nothrow) unsigned[count];
    if (order == nullptr || spine == nullptr) {
        delete[] order;
        delete[] spine;
        // Without room to sort: plain insertion, slow on a chain but the same tree.
        nodes[0]->left = nodes[0]->right = nullptr;
        for (unsigned i = 1; i < count; ++i)
            insert(nodes[0], nodes[i]);
        return nodes[0];
    }
    for (unsigned i = 0; i < count; ++i) {
        order[i] = i;
        nodes[i]->left = nodes[i]->right = nullptr;
    }
    // Stable: equal names keep the order they came in, as insert puts the later right.
    std::stable_sort(order, order + count, [nodes](unsigned a, unsigned b) {
        return str_equal(nodes[a]->name, nodes[b]->name) < 0;
    });
    // In name order, each node hangs below the latest-inserted node that came before it
    // (the tree is a heap of insertion times, as plain insertion makes it): the right
    // spine of what is built so far is kept on a stack, and every node on it that came
    // later than the new one moves to the new node's left.
    unsigned height = 0;
    for (unsigned k = 0; k < count; ++k) {
        unsigned index = order[k];
        Tree* last = nullptr;
        while (height > 0 && spine[height - 1] > index)
            last = nodes[spine[--height]];
        nodes[index]->left = last;
        if (height > 0) nodes[spine[height - 1]]->right = nodes[index];
        spine[height++] = index;
    }
    Tree* root = nodes[spine[0]];
    delete[] order;
    delete[] spine;
    return root;
}
