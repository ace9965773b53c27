// Tests of the linked lists: walks, insertion, and removal while cursors stand on nodes.
#include "toolkit/KtList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Integers to point at; the list never owns them.
int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Stores addresses of the shared array, where index and value are equal. Tests can therefore
// compare both the numbers and the pointers themselves.
void fill(KtDoubleLinkedList& list, std::initializer_list<int> items) {
    for (int i : items)
        list.append(&values[i]);
}

// The elements a read cursor visits, in order.
std::vector<int> walk(const KtDoubleLinkedList& list) {
    std::vector<int> out;
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        out.push_back(*static_cast<int*>(c.data()));
    return out;
}

// The elements visited backwards from the end with prev.
std::vector<int> walkBack(const KtDoubleLinkedList& list) {
    std::vector<int> out;
    KtDLListReadCursor c(list);
    // Seeking to the count puts the cursor at the end, past the last element, so the first prev
    // lands on the last one. The loop stops when no live node lies before the cursor.
    c.seek(list.count());
    while (c.prevNode()) {
        c.prev();
        out.push_back(*static_cast<int*>(c.data()));
    }
    return out;
}

// Node records in the chain, deleted ones included, with consistent back links.
int chainLength(const KtDoubleLinkedList& list) {
    int n = 0;
    const Kt_DLListNode* prev = nullptr;
    for (const Kt_DLListNode* node = list.head(); node; node = node->next) {
        // Follows the raw links instead of a cursor, since cursors pass over deleted nodes. The
        // last node reached must also be the tail, so a broken link at either end shows.
        EXPECT_EQ(node->prev, prev);
        prev = node;
        ++n;
    }
    EXPECT_EQ(list.tail(), prev);
    return n;
}

using IntVec = std::vector<int>;

// Removal under a cursor happens in two steps: the node is flagged and leaves the count at once,
// but stays linked until the cursor moves off it, so that the cursor can still find its way on.
TEST(KtDoubleLinkedList, RemovingUnderReadWriteCursorKeepsNodeUntilCursorMoves) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    KtDLListCursor cursor(list);
    cursor.next();
    ASSERT_EQ(*static_cast<int*>(cursor.data()), 2);

    EXPECT_EQ(list.removeAt(1), &values[2]);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(chainLength(list), 3);
    EXPECT_TRUE(cursor.node()->deleted);
    // Indexes count live elements only: 3 is the third node in the chain but now has index 1.
    EXPECT_EQ(list[1], &values[3]);
    EXPECT_EQ(walk(list), (IntVec{1, 3}));

    cursor.next();
    EXPECT_EQ(*static_cast<int*>(cursor.data()), 3);
    EXPECT_EQ(chainLength(list), 2);
    EXPECT_EQ(walkBack(list), (IntVec{3, 1}));
}

TEST(KtDoubleLinkedList, RemovingWithoutCursorsFreesAtOnce) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    EXPECT_EQ(list.removeNode(list.nodeAt(0)), &values[1]);
    // After the first removal the list is [2, 3], so index 1 now names 3. No cursor stands on
    // either node, so both leave the chain directly.
    EXPECT_EQ(list.removeAt(1), &values[3]);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(chainLength(list), 1);
    EXPECT_EQ(walk(list), (IntVec{2}));
}

TEST(KtDoubleLinkedList, ReadCursorLeavesRemovedTailInChain) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    {
        KtDLListReadCursor reader(list);
        reader.last();
        Kt_DLListNode* tail = list.tail();
        list.removeNode(list.lastNode());
        // Moving a read cursor off the removed tail to the end does not free the node, unlike in
        // the middle of the list.
        reader.next();
        EXPECT_TRUE(reader.atEnd());
        // Still in the chain, flagged, but no walk sees it.
        EXPECT_EQ(list.tail(), tail);
        EXPECT_TRUE(tail->deleted);
        EXPECT_EQ(chainLength(list), 3);
    }
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(walk(list), (IntVec{1, 2}));
    EXPECT_EQ(walkBack(list), (IntVec{2, 1}));
    // lastNode gives the last live node, while tail gives the last record in the chain, which may
    // be a deleted one.
    EXPECT_EQ(list.lastNode(), list.nodeAt(1));
    EXPECT_EQ(list.nodeAt(2), nullptr);

    // A read-write cursor walking over the retained node frees it.
    KtDLListCursor writer(list);
    writer.last();
    // The step from 2 to the end passes over the flagged tail and takes it out, which brings the
    // chain from 3 to 2 nodes.
    writer.next();
    EXPECT_TRUE(writer.atEnd());
    EXPECT_EQ(chainLength(list), 2);
    EXPECT_FALSE(list.tail()->deleted);

    // Appending after a retained tail still keeps the order of the live elements.
    KtDLListReadCursor reader(list);
    reader.last();
    list.removeNode(list.lastNode());
    reader.next();
    // The new node is linked behind the retained one, so the chain holds 1, the deleted 2 and 5,
    // while a walk sees 1 and 5.
    list.append(&values[5]);
    EXPECT_EQ(walk(list), (IntVec{1, 5}));
}

TEST(KtDoubleLinkedList, ReadCursorFreesRemovedMiddleNode) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    KtDLListReadCursor reader(list);
    reader.next();
    list.removeAt(1);
    // Here the read cursor moves on to another node, not to the end, and the removed node is freed
    // as it leaves.
    reader.next();
    EXPECT_EQ(*static_cast<int*>(reader.data()), 3);
    EXPECT_EQ(chainLength(list), 2);
}

TEST(KtDoubleLinkedList, CopiedCursorHoldsNodeToo) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    KtDLListCursor a(list);
    a.next();
    KtDLListCursor b(a);
    EXPECT_EQ(b.node(), a.node());
    // Removing through a cursor leaves it standing on the flagged node; it has to be moved on
    // before it can read again.
    EXPECT_EQ(a.remove(), &values[2]);
    a.next();
    EXPECT_EQ(chainLength(list), 3); // b still stands on it
    b.next();
    EXPECT_EQ(chainLength(list), 2);
    EXPECT_EQ(*static_cast<int*>(b.data()), 3);

    // Assignment moves the hold from one node to another.
    KtDLListCursor c(list);
    c = b;
    // The cursors a, b and c now all stand on 3, hence the count of 3. The first node, which c
    // left, must drop to 0, or a later removal would never free it.
    EXPECT_EQ(c.node()->cursors, 3);
    EXPECT_EQ(list.nodeAt(0)->cursors, 0);
}

TEST(KtDoubleLinkedList, RemovedNodeReadThroughCursorAborts) {
    KtDoubleLinkedList list;
    fill(list, {1, 2});
    KtDLListCursor a(list);
    KtDLListCursor b(list);
    // Both cursors stand on the first node, so it stays in the chain flagged as deleted, and b
    // still points at it. The death tests below run their statements in a child process, so the
    // list here is unchanged between them.
    a.remove();
    // The message goes to the standard output; send it where the death test looks.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            b.data();
        },
        "^Kt_DLListCursor::data\\(\\): retrieving data from deleted node\\.\n");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            b.remove();
        },
        "retrieving data from deleted node");
    KtDLListCursor c(list);
    c.next();
    // Swapping needs the data of both nodes, so one cursor on a removed node is enough to abort.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            list.swap(b, c);
        },
        "retrieving data from deleted node");
}

TEST(KtDoubleLinkedList, CursorMovesSkipDeletedNodes) {
    KtDoubleLinkedList list;
    fill(list, {0, 1, 2, 3, 4});
    // Hold 1 and 3 so that their removal leaves them in the chain.
    KtDLListCursor hold1(list);
    hold1.seek(1);
    KtDLListCursor hold3(list);
    hold3.seek(3);
    // The higher index goes first, because removing index 1 first would shift the others and index
    // 3 would then name the value 4.
    list.removeAt(3);
    list.removeAt(1);
    ASSERT_EQ(chainLength(list), 5);

    KtDLListReadCursor c(list);
    EXPECT_EQ(c.index(), 0);
    c.next();
    EXPECT_EQ(*static_cast<int*>(c.data()), 2);
    // The chain is 0, (1), 2, (3), 4 with the deleted nodes in brackets, so the live values 0, 2
    // and 4 have the indexes 0, 1 and 2.
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(c.prevNode(), list.nodeAt(0));
    c.last();
    EXPECT_EQ(*static_cast<int*>(c.data()), 4);
    EXPECT_EQ(c.index(), 2);
    c.prev();
    EXPECT_EQ(*static_cast<int*>(c.data()), 2);
    // Three live elements remain, so position 3 is the end and not the fourth node of the chain.
    c.seek(3);
    EXPECT_TRUE(c.atEnd());
    EXPECT_EQ(c.prevNode(), list.nodeAt(2));
    c.next(); // from the end to the first element
    EXPECT_FALSE(c.atEnd());
    EXPECT_EQ(*static_cast<int*>(c.data()), 0);
    EXPECT_EQ(c.prevNode(), nullptr);
    c.first();
    EXPECT_EQ(c.index(), 0);

    // The holding cursor stands on a deleted node; moving on finds the next live one.
    hold1.next();
    EXPECT_EQ(*static_cast<int*>(hold1.data()), 2);
    // The index is counted over live nodes, so the deleted node just left does not add to it.
    EXPECT_EQ(hold1.index(), 1);
}

TEST(KtDoubleLinkedList, CursorsOnEmptyListStandAtEnd) {
    KtDoubleLinkedList list;
    KtDLListCursor c(list);
    EXPECT_TRUE(c.atEnd());
    // From the end, next goes to the first element; with none there, the cursor must stay at the
    // end instead of following a null node.
    c.next();
    EXPECT_TRUE(c.atEnd());
    c.first();
    EXPECT_TRUE(c.atEnd());
    c.last();
    EXPECT_TRUE(c.atEnd());
    EXPECT_EQ(c.prevNode(), nullptr);
    EXPECT_EQ(list.lastNode(), nullptr);
}

// Treats the end as a place between tail and head: inserting before it appends, inserting after it
// prepends. In the other rows the new element goes beside the cursor's node, and the cursor keeps
// standing on the element it had.
TEST(KtDoubleLinkedList, InsertRelativeToCursor) {
    struct Case {
        const char* name;
        int seekTo; // 3 is the end of [1, 2, 3]
        bool before;
        IntVec expected;
        int cursorValueAfter; // -1: still at the end
    };
    const Case cases[] = {
        {"before at end appends", 3, true, {1, 2, 3, 7}, -1},
        {"after at end prepends", 3, false, {7, 1, 2, 3}, -1},
        {"before head prepends", 0, true, {7, 1, 2, 3}, 1},
        {"after head", 0, false, {1, 7, 2, 3}, 1},
        {"before middle", 1, true, {1, 7, 2, 3}, 2},
        {"after middle", 1, false, {1, 2, 7, 3}, 2},
        {"before tail", 2, true, {1, 2, 7, 3}, 3},
        {"after tail appends", 2, false, {1, 2, 3, 7}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KtDoubleLinkedList list;
        fill(list, {1, 2, 3});
        KtDLListCursor c(list);
        c.seek(k.seekTo);
        if (k.before)
            c.insertBefore(&values[7]);
        else
            c.insertAfter(&values[7]);
        EXPECT_EQ(walk(list), k.expected);
        // Walking backwards must give the mirrored list; an insertion that set only the forward
        // links would pass the check above and fail here.
        EXPECT_EQ(walkBack(list), IntVec(k.expected.rbegin(), k.expected.rend()));
        EXPECT_EQ(list.count(), 4);
        if (k.cursorValueAfter < 0)
            EXPECT_TRUE(c.atEnd());
        else
            EXPECT_EQ(*static_cast<int*>(c.data()), k.cursorValueAfter);
    }
}

TEST(KtDoubleLinkedList, InsertIntoEmptyList) {
    KtDoubleLinkedList a, b;
    KtDLListCursor ca(a), cb(b);
    // With no node to insert beside, both directions must make the new node head and tail at once.
    ca.insertBefore(&values[1]);
    cb.insertAfter(&values[1]);
    EXPECT_EQ(walk(a), (IntVec{1}));
    EXPECT_EQ(walk(b), (IntVec{1}));
    EXPECT_EQ(a.head(), a.tail());
}

TEST(KtDoubleLinkedList, IndexWithoutElementPrintsMessageAndGivesNull) {
    KtDoubleLinkedList list;
    fill(list, {1, 2});
    KtDoubleLinkedList empty;
    testing::internal::CaptureStdout();
    // A missing index is not fatal: the list prints the requested index to the standard output and
    // returns null. Negative indexes and an empty list take the same path.
    EXPECT_EQ(list[5], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(empty[0], nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KtDoubleLinkedList::operator [] (int) : element 5 not found!\n"
              "KtDoubleLinkedList::operator [] (int) : element -1 not found!\n"
              "KtDoubleLinkedList::operator [] (int) : element 0 not found!\n");
    EXPECT_EQ(list[1], &values[2]);
}

TEST(KtDoubleLinkedList, SwapExchangesDataUnderCursors) {
    KtDoubleLinkedList list;
    fill(list, {1, 2, 3});
    KtDLListCursor a(list), b(list);
    b.last();
    // Swapping exchanges the data pointers and leaves nodes and cursors in place: a still stands
    // on the first node, which now holds 3, and b on the last, which holds 1.
    list.swap(a, b);
    EXPECT_EQ(walk(list), (IntVec{3, 2, 1}));
    b.first();
    // Both cursors are on the first node now, and swapping a node with itself must change nothing.
    list.swap(a, b);
    EXPECT_EQ(walk(list), (IntVec{3, 2, 1}));
    a.setData(&values[6]);
    EXPECT_EQ(walk(list), (IntVec{6, 2, 1}));
}

TEST(KtDoubleLinkedList, AppendAllSharesPointersAndSkipsDeleted) {
    KtDoubleLinkedList a, b;
    fill(a, {1, 2, 3});
    KtDLListCursor hold(a);
    hold.next();
    a.removeAt(1);
    fill(b, {4});
    b.appendAll(a);
    // The deleted 2 is still in the chain of a because hold stands on it, but it must not be
    // copied.
    EXPECT_EQ(walk(b), (IntVec{4, 1, 3}));
    EXPECT_EQ(b[1], &values[1]);
    // Appending a list to itself must stop at the elements present at the start; a loop that ran
    // to the moving tail would never end. [1, 3] becomes [1, 3, 1, 3].
    a.appendAll(a);
    EXPECT_EQ(walk(a), (IntVec{1, 3, 1, 3}));

    KtDoubleLinkedList copy(a);
    EXPECT_EQ(walk(copy), (IntVec{1, 3, 1, 3}));
    // Assignment replaces the four old elements instead of adding to them.
    copy = b;
    EXPECT_EQ(walk(copy), (IntVec{4, 1, 3}));
}

TEST(KtDoubleLinkedList, PrintsPointersOrEmpty) {
    KtDoubleLinkedList list;
    std::ostringstream empty;
    empty << list;
    EXPECT_EQ(empty.str(), "[\nEmpty\n]");

    fill(list, {1, 2});
    std::ostringstream expected, printed;
    // The way a pointer is printed depends on the platform, so the expected text is built with the
    // same stream operator.
    expected << "[\n   " << static_cast<void*>(&values[1]) << "\n   "
             << static_cast<void*>(&values[2]) << "\n]";
    printed << list;
    EXPECT_EQ(printed.str(), expected.str());
}

// Node records are recycled between lists and threads: a list built from recycled records
// must hold exactly its own elements in a sound chain.
IntVec pattern(int n, int seed) {
    IntVec out;
    for (int i = 0; i < n; ++i)
        out.push_back((i * 7 + seed) % 8);
    return out;
}

void fillWith(KtDoubleLinkedList& list, const IntVec& items) {
    for (int i : items)
        list.append(&values[i]);
}

TEST(KtDoubleLinkedListNodes, RecordsFreedByOneListServeTheNext) {
    for (int round = 0; round < 4; ++round) {
        auto first = std::make_unique<KtDoubleLinkedList>();
        fillWith(*first, pattern(5000, round));
        {
            // Half the nodes are removed while a cursor stands on them, the rest with the list.
            KtDLListCursor c(*first);
            for (int i = 0; !c.atEnd(); ++i) {
                // Even positions are removed, which takes 2500 of 5000. The step after it moves
                // off the flagged node, which lets its record be freed during the walk.
                if (i % 2 == 0)
                    c.remove();
                c.next();
            }
        }
        EXPECT_EQ(first->count(), 2500);
        // The list goes before the next two are built, so the records of its remaining nodes are
        // free for them as well. The cursor's block has ended by then, so no cursor outlives its
        // list.
        first.reset();
        KtDoubleLinkedList second, third;
        fillWith(second, pattern(3000, round + 1));
        fillWith(third, pattern(4000, round + 2));
        EXPECT_EQ(walk(second), pattern(3000, round + 1));
        EXPECT_EQ(walk(third), pattern(4000, round + 2));
        EXPECT_EQ(chainLength(second), 3000);
        EXPECT_EQ(chainLength(third), 4000);
    }
}

TEST(KtDoubleLinkedListNodes, ListsMadeOnOneThreadMayBeFreedOnAnother) {
    // Lists made on workers are freed on the main thread and the other way round; the
    // workers end, leaving their records behind, and later lists on every thread still
    // hold what they were given.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<KtDoubleLinkedList>> fromWorkers(4);
        std::vector<std::unique_ptr<KtDoubleLinkedList>> fromMain;
        for (int i = 0; i < 4; ++i) {
            fromMain.push_back(std::make_unique<KtDoubleLinkedList>());
            fillWith(*fromMain.back(), pattern(3000, i));
        }
        std::vector<std::thread> workers;
        // Whole integers are used because the workers write neighbouring elements at the same
        // time; a vector of bool packs them into shared words, and the writes would race.
        std::vector<int> ok(4, 0);
        for (int i = 0; i < 4; ++i)
            workers.emplace_back([&, i] {
                // Each worker touches only the elements with its own index, so the vectors need no
                // lock. Resetting here frees on the worker the records that the main thread
                // allocated.
                fromMain[size_t(i)].reset();
                auto list = std::make_unique<KtDoubleLinkedList>();
                fillWith(*list, pattern(2000 + 500 * i, i + round));
                KtDoubleLinkedList local;
                fillWith(local, pattern(1000, i));
                ok[size_t(i)] = walk(*list) == pattern(2000 + 500 * i, i + round) &&
                                walk(local) == pattern(1000, i);
                // The list is walked before this move, as list is null afterwards. From here on it
                // belongs to the main thread, which reads it after the join.
                fromWorkers[size_t(i)] = std::move(list);
            });
        for (std::thread& t : workers)
            t.join();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(ok[size_t(i)]) << "worker " << i;
            EXPECT_EQ(walk(*fromWorkers[size_t(i)]), pattern(2000 + 500 * i, i + round));
        }
        // The workers have ended, so their lists of 2000, 2500, 3000 and 3500 nodes are freed by a
        // thread that did not make them.
        fromWorkers.clear();
        KtDoubleLinkedList after;
        // One long list follows the mixed frees; a record handed out twice would break its order
        // or its back links.
        fillWith(after, pattern(20000, round));
        EXPECT_EQ(walk(after), pattern(20000, round));
        EXPECT_EQ(chainLength(after), 20000);
    }
}

TEST(KtDoubleLinkedListNodes, RecordsLeftByEndedThreadsAreGivenOutOnce) {
    // An ended thread leaves many free records; two later threads and the main thread then
    // build lists at the same time, and no record may be in two live lists.
    std::thread([] {
        KtDoubleLinkedList list;
        fillWith(list, pattern(20000, 0));
    }).join();
    std::unique_ptr<KtDoubleLinkedList> lists[3];
    std::atomic<int> started(0);
    std::vector<std::thread> builders;
    for (int i = 0; i < 2; ++i)
        builders.emplace_back([&lists, &started, i] {
            // Both threads take their first records before either goes on.
            IntVec items = pattern(5000, i);
            lists[i] = std::make_unique<KtDoubleLinkedList>();
            lists[i]->append(&values[items[0]]);
            // Each thread counts itself in after its first node and waits for the other, so both
            // are sure to be drawing records while the other holds some.
            ++started;
            while (started.load() < 2)
                std::this_thread::yield();
            for (size_t k = 1; k < items.size(); ++k)
                lists[i]->append(&values[items[k]]);
        });
    for (std::thread& t : builders)
        t.join();
    lists[2] = std::make_unique<KtDoubleLinkedList>();
    fillWith(*lists[2], pattern(5000, 2));
    std::vector<const Kt_DLListNode*> nodes;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(walk(*lists[i]), pattern(5000, i));
        // Collects the node addresses from the raw chain, since values repeat between the lists
        // and could not show a shared record.
        for (const Kt_DLListNode* node = lists[i]->head(); node; node = node->next)
            nodes.push_back(node);
    }
    std::sort(nodes.begin(), nodes.end());
    // Sorting brings equal addresses together, which unique needs to drop them. Three lists of
    // 5000 nodes must leave 15000 different addresses; one shared record would give fewer.
    EXPECT_EQ(std::unique(nodes.begin(), nodes.end()) - nodes.begin(), 15000);
}

TEST(KtDoubleLinkedListNodes, AThreadLocalListOutlivesTheThreadsRecords) {
    // A thread-local list made before the thread's first node is freed after the thread
    // has handed its records over at its end.
    std::thread worker([] {
        // Thread-local objects are destroyed in the reverse order of their construction, so the
        // order of this declaration and the first append decides what is still there when the list
        // frees its nodes.
        thread_local KtDoubleLinkedList list;
        fillWith(list, pattern(1000, 3));
        KtDoubleLinkedList other;
        fillWith(other, pattern(10, 1));
    });
    worker.join();
    KtDoubleLinkedList list;
    // Builds a list after the thread has ended, to show that the late frees left the records in a
    // usable state.
    fillWith(list, pattern(5000, 2));
    EXPECT_EQ(walk(list), pattern(5000, 2));
}

// Counts live instances so that leaked or doubly deleted copies show.
struct Counted {
    static int live;
    int value;
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(KtList, OwnsCopiesOfItsElements) {
    {
        KtList<Counted> list;
        Counted one(1), two(2);
        list.append(one);
        list.append(two);
        list.prepend(Counted(0));
        // Two local objects and three copies in the list make 5; the temporary given to prepend is
        // already gone.
        EXPECT_EQ(Counted::live, 5);
        one.value = 9; // the list holds its own copy
        // The prepended 0 moved the copy of one to index 1, and it still has the value from before
        // the change.
        EXPECT_EQ(static_cast<Counted*>(list[1])->value, 1);

        KtList<Counted> copy(list);
        // Copying the list copies its three elements too, 5 + 3 = 8, so the two lists never share
        // an element.
        EXPECT_EQ(Counted::live, 8);
        EXPECT_NE(copy[0], list[0]);

        copy.clear();
        EXPECT_EQ(copy.count(), 0);
        EXPECT_EQ(copy.head(), nullptr);
        EXPECT_EQ(Counted::live, 5);

        copy.appendCopies(list);
        // The first call gives three elements, and appending the list to itself doubles them to 6.
        // With the two locals and the three in list that makes 11.
        copy.appendCopies(copy);
        EXPECT_EQ(copy.count(), 6);
        EXPECT_EQ(Counted::live, 11);
        // The six old copies are destroyed and three new ones made, which brings the total from 11
        // back to 8.
        copy = list;
        EXPECT_EQ(copy.count(), 3);
        EXPECT_EQ(Counted::live, 8);
        auto& same = copy;
        // Self-assignment must keep the elements; clearing the target first would also empty the
        // source.
        copy = same;
        EXPECT_EQ(copy.count(), 3);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(KtList, ClearWhileCursorHoldsNodeLeavesCursorSafe) {
    KtList<Counted> list;
    list.append(Counted(1));
    list.append(Counted(2));
    KtDLListReadCursor c(list);
    // The element copies are destroyed at once, as the live count of 0 shows, while the cursor's
    // node has to stay usable until the cursor has moved off it.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(Counted::live, 0);
    c.next();
    EXPECT_TRUE(c.atEnd());
}

TEST(KtList, PointerElementsAreNotDeleted) {
    Counted target(5);
    {
        KtList<Counted*> list;
        list.append(&target);
        // The list stores a copy of the pointer, so an element is the address of a Counted pointer
        // and takes two steps to reach the object.
        EXPECT_EQ(*static_cast<Counted**>(list[0]), &target);
    }
    // The list has gone and the target is still counted: it destroyed its copy of the pointer, not
    // the object behind it.
    EXPECT_EQ(Counted::live, 1);
}

} // namespace
