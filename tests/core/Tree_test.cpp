#include "Tree.h"

#include "StringHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A registry kind that records its destruction, as File or Theme release their data.
struct Named : Tree {
    int id;
    std::vector<std::string>* destroyed;
    Named(const char* name, int id = 0, std::vector<std::string>* destroyed = nullptr)
        : Tree(str_dup(name)), id(id), destroyed(destroyed) {}
    ~Named() override {
        // A node releases its own data while its name and subtrees are still there.
        if (destroyed != nullptr) destroyed->push_back(name);
    }
};

// The registry made by inserting names in this order, as owners do.
Tree* registry_of(const std::vector<std::string>& names, std::vector<std::string>* destroyed = nullptr) {
    Tree* root = nullptr;
    int id = 0;
    for (const std::string& name : names) {
        Tree* node = new Named(name.c_str(), id++, destroyed);
        if (root == nullptr) {
            root = node;
        } else {
            Tree::insert(root, node);
        }
    }
    return root;
}

// "name(left,right)", or just the name for a leaf: the whole shape in one string.
std::string shape(const Tree* node) {
    if (node == nullptr) return "";
    std::string text = node->name;
    if (node->left != nullptr || node->right != nullptr)
        text += "(" + shape(node->left) + "," + shape(node->right) + ")";
    return text;
}

int id_of(Tree* node) {
    return node != nullptr ? static_cast<Named*>(node)->id : -1;
}

TEST(Tree, InsertKeepsByteOrderAndDuplicatesInInsertionOrder) {
    Tree* root = registry_of({"m", "b", "x", "m", "B", "m"});
    EXPECT_EQ(shape(root), "m(b(B,),x(m(,m),))");
    EXPECT_EQ(Tree::count(root), 6u);

    // The first equal node on the path from the root is the one inserted first.
    EXPECT_EQ(id_of(Tree::find(root, "m")), 0);
    EXPECT_EQ(id_of(Tree::find(root, "B")), 4);
    EXPECT_EQ(Tree::find(root, "c"), nullptr);
    EXPECT_EQ(Tree::find(root, ""), nullptr);
    EXPECT_EQ(Tree::find(root, nullptr), nullptr);
    EXPECT_EQ(Tree::find(nullptr, "m"), nullptr);

    // In order: byte order, equal names as inserted. The walk leaves the tree as it was.
    const int in_order[] = {4, 1, 0, 3, 5, 2};
    std::vector<int> walked;
    Tree::walk_in_order(root, [&walked](Tree* node) { walked.push_back(id_of(node)); });
    EXPECT_EQ(walked, std::vector<int>(std::begin(in_order), std::end(in_order)));
    EXPECT_EQ(shape(root), "m(b(B,),x(m(,m),))");

    Tree* nodes[6];
    Tree** cursor = nodes;
    Tree::flatten(root, cursor);
    ASSERT_EQ(cursor, nodes + 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(id_of(nodes[i]), in_order[i]) << "position " << i;
        EXPECT_EQ(nodes[i]->left, nullptr);
        EXPECT_EQ(nodes[i]->right, nullptr);
    }
    for (Tree* node : nodes)
        delete node;
}

TEST(Tree, InsertClearsTheNewNodesLinksAndIgnoresANullRoot) {
    Named* node = new Named("a");
    Named stray("stray");
    node->left = &stray;
    Tree::insert(nullptr, node);
    EXPECT_EQ(node->left, nullptr);
    delete node;
}

TEST(Tree, FindPathTakesBackslashAsSlashButKeepsCase) {
    Tree* root = registry_of({"pics/x.jpg", "a.txt", "pics/y.jpg", "z/q.bmp"});
    struct Row {
        const char* key;
        const char* found; // null: not found
    };
    const Row rows[] = {
        {"pics\\x.jpg", "pics/x.jpg"},
        {"pics/x.jpg", "pics/x.jpg"},
        {"PICS/x.jpg", nullptr},
        {"z\\q.bmp", "z/q.bmp"},
        {"pics\\y.jpg", "pics/y.jpg"},
        {"a.txt", "a.txt"},
        {"", nullptr},
        {"pics", nullptr},
    };
    for (const Row& row : rows) {
        Tree* node = Tree::find_path(root, row.key);
        if (row.found == nullptr) {
            EXPECT_EQ(node, nullptr) << "key '" << row.key << "'";
        } else {
            ASSERT_NE(node, nullptr) << "key '" << row.key << "'";
            EXPECT_STREQ(node->name, row.found) << "key '" << row.key << "'";
        }
    }
    // find compares exactly.
    EXPECT_EQ(Tree::find(root, "pics\\x.jpg"), nullptr);
    delete root;
}

TEST(Tree, Rebalance) {
    struct Row {
        const char* label;
        std::vector<std::string> names;
        const char* expected;
    };
    const Row rows[] = {
        {"empty", {}, ""},
        {"three nodes stay a chain", {"a", "b", "c"}, "a(,b(,c))"},
        {"four", {"a", "b", "c", "d"}, "c(a(,b),d)"},
        {"seven sorted become perfect", {"a", "b", "c", "d", "e", "f", "g"}, "d(b(a,c),f(e,g))"},
        {"seven reversed", {"g", "f", "e", "d", "c", "b", "a"}, "d(b(a,c),f(e,g))"},
        {"five", {"e", "d", "c", "b", "a"}, "c(a(,b),d(,e))"},
    };
    for (const Row& row : rows) {
        Tree* root = Tree::rebalance(registry_of(row.names));
        EXPECT_EQ(shape(root), row.expected) << row.label;
        EXPECT_EQ(Tree::count(root), row.names.size()) << row.label;
        delete root;
    }
}

TEST(Tree, RebalanceKeepsEqualNamesFindableInInsertionOrder) {
    Tree* root = Tree::rebalance(registry_of({"a", "k", "k", "k", "z", "b", "k"}));
    ASSERT_NE(Tree::find(root, "k"), nullptr);
    EXPECT_STREQ(Tree::find(root, "k")->name, "k");
    Tree* nodes[7];
    Tree** cursor = nodes;
    Tree::flatten(root, cursor);
    const int in_order[] = {0, 5, 1, 2, 3, 6, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(id_of(nodes[i]), in_order[i]) << "position " << i;
    for (Tree* node : nodes)
        delete node;
}

TEST(Tree, DeletingTheRootDestroysEveryNodeThroughItsOwnDestructor) {
    std::vector<std::string> destroyed;
    Tree* root = registry_of({"m", "f", "t", "a", "h", "z"}, &destroyed);
    delete root;
    ASSERT_EQ(destroyed.size(), 6u);
    EXPECT_EQ(destroyed[0], "m"); // the root's own data goes first
    // Then its left subtree before its right one.
    std::vector<std::string> left(destroyed.begin() + 1, destroyed.begin() + 4);
    std::vector<std::string> right(destroyed.begin() + 4, destroyed.end());
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a", "f", "h"}));
    EXPECT_EQ(right, (std::vector<std::string>{"t", "z"}));
}

// A registry read in sorted order is a chain until it is rebalanced; a hostile data file
// can make it long. Counting, rebalancing and deleting it must not run out of stack.
TEST(Tree, LongChainsAreCountedRebalancedAndDeletedWithoutRecursion) {
    const unsigned CHAIN = 1000000;
    for (bool to_the_right : {true, false}) {
        Tree* root = new Tree(str_dup("n"));
        Tree* end = root;
        for (unsigned i = 1; i < CHAIN; ++i) {
            Tree* node = new Tree(str_dup("n"));
            (to_the_right ? end->right : end->left) = node;
            end = node;
        }
        EXPECT_EQ(Tree::count(root), CHAIN);
        EXPECT_EQ(Tree::count(root), CHAIN) << "count leaves the tree as it was";
        delete root;
    }

    std::vector<std::string> names;
    for (unsigned i = 0; i < CHAIN; ++i) {
        char name[16];
        snprintf(name, sizeof name, "%07u", i);
        names.push_back(name);
    }
    Tree* root = new Tree(str_dup(names[0].c_str()));
    Tree* end = root;
    for (unsigned i = 1; i < CHAIN; ++i) {
        end->right = new Tree(str_dup(names[i].c_str()));
        end = end->right;
    }
    root = Tree::rebalance(root);
    EXPECT_EQ(Tree::count(root), CHAIN);
    unsigned depth = 0;
    for (Tree* node = root; node != nullptr; node = node->left)
        ++depth;
    EXPECT_LE(depth, 20u);
    for (unsigned i : {0u, 1u, 499999u, 999999u}) {
        Tree* node = Tree::find(root, names[i].c_str());
        ASSERT_NE(node, nullptr) << names[i];
        EXPECT_EQ(node->name, names[i]);
    }
    delete root;
}

// --- Building registries from sources in order, without the chains plain insertion makes.

// Names from a fixed generator over a small alphabet, so that equal names come often; or
// sorted, the order that chains a tree of plain insertion.
std::vector<std::string> names_for(unsigned count, unsigned seed, bool sorted) {
    std::vector<std::string> names;
    uint32_t state = seed;
    for (unsigned i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        char name[8];
        snprintf(name, sizeof name, "%c%c", 'a' + (state >> 16) % 5, 'a' + (state >> 24) % 3);
        names.push_back(name);
    }
    if (sorted) std::stable_sort(names.begin(), names.end());
    return names;
}

// Each node as "name#id", in order: equal names must stay in insertion order.
std::string in_order(Tree* root) {
    std::string text;
    Tree::walk_in_order(root, [&text](Tree* node) {
        text += std::string(node->name) + "#" + std::to_string(id_of(node)) + " ";
    });
    return text;
}

unsigned depth_of(const Tree* node) {
    if (node == nullptr) return 0;
    return 1 + std::max(depth_of(node->left), depth_of(node->right));
}

TEST(TreeBuilders, BuildAsInsertedMakesTheTreeOfPlainInsertion) {
    for (unsigned count : {0u, 1u, 2u, 3u, 7u, 40u, 300u}) {
        for (bool sorted : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (sorted ? " sorted" : " scattered"));
            std::vector<std::string> names = names_for(count, count + 1, sorted);
            Tree* inserted = registry_of(names);
            std::vector<Tree*> nodes;
            int id = 0;
            for (const std::string& name : names)
                nodes.push_back(new Named(name.c_str(), id++));
            Tree* built = Tree::build_as_inserted(nodes.data(), count);
            EXPECT_EQ(shape(built), shape(inserted));
            EXPECT_EQ(in_order(built), in_order(inserted));
            delete inserted;
            delete built;
        }
    }
}

TEST(TreeBuilders, InsertBoundedKeepsTheOrderOfPlainInsertionInAShallowTree) {
    enum Order { SCATTERED, SORTED, SORTED_BUT_ONE_LATE, SORTED_DISTINCT };
    for (Order order : {SCATTERED, SORTED, SORTED_BUT_ONE_LATE, SORTED_DISTINCT}) {
        SCOPED_TRACE(order);
        std::vector<std::string> names = names_for(2000, 7, order != SCATTERED);
        if (order == SORTED_DISTINCT) {
            for (size_t i = 0; i < names.size(); ++i)
                names[i] = "n" + std::to_string(10000 + i);
        }
        // One name out of order in the middle: the names after it still come in order.
        if (order == SORTED_BUT_ONE_LATE) std::swap(names[1000], names[1700]);
        Tree* inserted = registry_of(names);
        Tree* bounded = nullptr;
        Tree::Growth growth;
        int id = 0;
        unsigned deepest = 0;
        for (const std::string& name : names) {
            Tree::insert_bounded(bounded, new Named(name.c_str(), id++), growth);
            // While the registry is read, inherit finds the earliest record of a name,
            // as find does in the tree of plain insertion.
            EXPECT_EQ(id_of(Tree::find_first(bounded, name.c_str())),
                      id_of(Tree::find(inserted, name.c_str())));
            if (id % 97 == 0 || id == 1024 || id == 1023) deepest = std::max(deepest, depth_of(bounded));
        }
        EXPECT_EQ(growth.nodes, 2000u);
        EXPECT_LE(deepest, 20u) << "shallow while it is read, too";
        EXPECT_EQ(in_order(bounded), in_order(inserted));
        EXPECT_LE(depth_of(bounded), 20u) << "log base 3/2 of 2000 is 18.7";
        // Rebalanced at the end of the reading, both are the same tree.
        bounded = Tree::rebalance(bounded);
        inserted = Tree::rebalance(inserted);
        EXPECT_EQ(shape(bounded), shape(inserted));
        delete bounded;
        delete inserted;
    }
    EXPECT_EQ(Tree::find_first(nullptr, "a"), nullptr);
}

} // namespace
