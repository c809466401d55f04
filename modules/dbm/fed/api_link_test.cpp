// Link completeness of the class layer: every public member function of
// dbm_t, fed_t and their storage and allocator classes is declared AND defined.
// A member that is declared but never defined still links until its first
// caller; here each one is named explicitly (overloads through their exact
// type) and its address is handed to the sink, so that the program links only
// when every member has a definition. Members defined in the headers are
// listed too: naming them instantiates their bodies, so the out-of-line
// helpers they call must link as well. The file is compiled twice, against
// the static and the shared library; the shared build also fails when a
// member is declared but not exported.
//
// Add a line here with every new public member.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/ifed.h"
#include "dbm/idbm.h"
#include "hash/tables.h"

using namespace dbm;

namespace {

// Shared by the calls to keep, each of which writes from the first byte on, so it holds the bytes
// of the latest address kept. The size leaves room for pointers to member functions, which are
// larger than plain pointers on common ABIs, e.g. 16 bytes on 64-bit Itanium ABI platforms.
unsigned char sinkBytes[64];

// Stores the bytes of an address where the optimiser cannot drop them.
template <class T>
__attribute__((noinline)) void keep(T p) {
    // Checked at compile time for each type T that keep is instantiated with. Without it, an
    // address wider than 64 bytes would make the memcpy below write past the end of the buffer.
    static_assert(sizeof p <= sizeof sinkBytes, "address too large for the sink");
    // The bytes are copied because a pointer to member function cannot be cast to void* or to an
    // integer. memcpy works for all the kinds passed here: object pointers, plain function
    // pointers and member function pointers.
    std::memcpy(sinkBytes, &p, sizeof p);
}
// For names that need no overload choice, or whose argument already carries a cast. T is deduced
// from the address itself, so the signature is not checked here, unlike with MEMBER and STATIC.
#define KEEP(address) keep(address)

// MEMBER(C, name, signature) keeps the member of C with that function type,
// e.g. MEMBER(dbm_t, relation, relation_t(const dbm_t&) const); STATIC the
// same for a static member.
template <class C, class F>
using member_ptr = F C::*;
// The cast picks the one overload whose function type matches, including return type and trailing
// const: "bool(const dbm_t&) const" becomes bool (dbm_t::*)(const dbm_t&) const. A line whose
// signature no longer matches the declaration fails to compile, before linking is reached. A
// noexcept member still matches, since its pointer converts to the plain type.
#define MEMBER(C, name, ...) keep(static_cast<member_ptr<C, __VA_ARGS__>>(&C::name))
// The address of a static member is an ordinary function pointer, so the target type is F* and not
// F C::*; a static member passed to MEMBER does not compile. C is only pasted in front of "::"
// here, it never becomes part of the type.
#define STATIC(C, name, ...) keep(static_cast<std::add_pointer_t<__VA_ARGS__>>(&C::name))

// Running this test only copies addresses and makes no expectation. The checks happen earlier: the
// compiler verifies that the signature exists and the linker that it has a definition, so a
// mistake stops the build instead of failing at run time. No dbm_t object is needed to name a
// member, and the order of the lines does not matter.
TEST(ApiLink, DbmTMembersAreDefined) {
    MEMBER(dbm_t, operator=, dbm_t&(const dbm_t&));
    MEMBER(dbm_t, operator=, dbm_t&(dbm_t&&));
    // The raw matrix form carries no dimension in its signature, while copyFrom below takes one
    // next to the pointer. The same split runs through the operators and the named functions on
    // int32_t*.
    MEMBER(dbm_t, operator=, dbm_t&(const int32_t*));
    MEMBER(dbm_t, getDimension, uint32_t() const);
    MEMBER(dbm_t, isEmpty, bool() const);
    MEMBER(dbm_t, getWord, uintptr_t() const);
    MEMBER(dbm_t, getRecord, idbm_t*() const);
    MEMBER(dbm_t, getDBM, const int32_t*() const);
    // Both forms of the call operator are listed: without arguments it gives the matrix pointer,
    // with two indices a cell by value, so a caller cannot write through the result. The
    // parentheses in the name are balanced, so the preprocessor takes "operator()" as one macro
    // argument.
    MEMBER(dbm_t, operator(), const int32_t*() const);
    MEMBER(dbm_t, operator(), int32_t(uint32_t, uint32_t) const);
    MEMBER(dbm_t, getMinGraph, const uint32_t*(uint32_t*) const);
    // Parameters must be spelled out in full even if callers may leave some out, because default
    // arguments are not part of a function type: "uint32_t() const" would not match this member.
    MEMBER(dbm_t, hash, uint32_t(uint32_t) const);
    MEMBER(dbm_t, OK, bool() const);
    MEMBER(dbm_t, ptr_makeWritable, int32_t*());
    MEMBER(dbm_t, setNew, int32_t*(uint32_t));
    MEMBER(dbm_t, setEmpty, void());
    MEMBER(dbm_t, setDimension, void(uint32_t));
    MEMBER(dbm_t, ptr_intern, void());
    MEMBER(dbm_t, intern, void());
    MEMBER(dbm_t, operator==, bool(const dbm_t&) const);
    MEMBER(dbm_t, operator!=, bool(const dbm_t&) const);
    MEMBER(dbm_t, operator==, bool(const int32_t*) const);
    MEMBER(dbm_t, operator!=, bool(const int32_t*) const);
    MEMBER(dbm_t, operator<=, bool(const dbm_t&) const);
    MEMBER(dbm_t, operator>=, bool(const dbm_t&) const);
    MEMBER(dbm_t, operator<, bool(const dbm_t&) const);
    MEMBER(dbm_t, operator>, bool(const dbm_t&) const);
    MEMBER(dbm_t, relation, relation_t(const dbm_t&) const);
    MEMBER(dbm_t, operator<=, bool(const int32_t*) const);
    MEMBER(dbm_t, operator>=, bool(const int32_t*) const);
    MEMBER(dbm_t, operator<, bool(const int32_t*) const);
    MEMBER(dbm_t, operator>, bool(const int32_t*) const);
    MEMBER(dbm_t, relation, relation_t(const int32_t*, uint32_t) const);
    MEMBER(dbm_t, setInit, dbm_t&());
    MEMBER(dbm_t, setZero, dbm_t&());
    MEMBER(dbm_t, copyFrom, dbm_t&(const int32_t*, uint32_t));
    MEMBER(dbm_t, copyTo, void(int32_t*, uint32_t) const);
    STATIC(dbm_t, makeUnbounded, dbm_t(const int32_t*, uint32_t));
    MEMBER(dbm_t, changeClocks, void(const uint32_t*, uint32_t));
    MEMBER(dbm_t, resize, void(const uint32_t*, const uint32_t*, uint32_t, uint32_t*));
    MEMBER(dbm_t, operator&=, dbm_t&(const dbm_t&));
    MEMBER(dbm_t, operator&=, dbm_t&(const int32_t*));
    MEMBER(dbm_t, ptr_intersectionIsArg, bool(const int32_t*, uint32_t));
    MEMBER(dbm_t, operator+=, dbm_t&(const dbm_t&));
    MEMBER(dbm_t, operator+=, dbm_t&(const int32_t*));
    // Together with intersects and isSubtractionEmpty below, one of the dbm_t members that take a
    // fed_t. The parameter type is part of the symbol name, so a definition of the dbm_t or
    // int32_t* overload does not satisfy this line.
    MEMBER(dbm_t, operator+=, dbm_t&(const fed_t&));
    MEMBER(dbm_t, ptr_convexUnion, void(const int32_t*, uint32_t));
    // The ptr_ functions and their namesakes without the prefix are separate symbols, so both are
    // listed; a definition of one says nothing about the other. The sets need not be equal:
    // constrain also has a form for a single constraint_t, which has no ptr_ counterpart in this
    // list.
    MEMBER(dbm_t, ptr_constrain, bool(uint32_t, uint32_t, encbound_t));
    MEMBER(dbm_t, ptr_constrain, bool(uint32_t, int32_t));
    MEMBER(dbm_t, ptr_constrain, bool(const constraint_t*, uint32_t));
    MEMBER(dbm_t, ptr_constrain, bool(const uint32_t*, const constraint_t*, uint32_t));
    MEMBER(dbm_t, constrain, bool(uint32_t, uint32_t, encbound_t));
    MEMBER(dbm_t, constrain, bool(uint32_t, int32_t));
    MEMBER(dbm_t, constrain, bool(const constraint_t&));
    MEMBER(dbm_t, constrain, bool(const constraint_t*, uint32_t));
    MEMBER(dbm_t, constrain, bool(const uint32_t*, const constraint_t*, uint32_t));
    MEMBER(dbm_t, ptr_up, void());
    MEMBER(dbm_t, ptr_down, void());
    MEMBER(dbm_t, ptr_upStop, void(const uint32_t*));
    MEMBER(dbm_t, ptr_downStop, void(const uint32_t*));
    MEMBER(dbm_t, ptr_freeClock, void(uint32_t));
    MEMBER(dbm_t, ptr_freeUp, void(uint32_t));
    MEMBER(dbm_t, ptr_freeDown, void(uint32_t));
    MEMBER(dbm_t, ptr_freeAllUp, void());
    MEMBER(dbm_t, ptr_freeAllDown, void());
    MEMBER(dbm_t, ptr_updateValue, void(uint32_t, int32_t));
    MEMBER(dbm_t, ptr_updateClock, void(uint32_t, uint32_t));
    MEMBER(dbm_t, ptr_update, void(uint32_t, uint32_t, int32_t));
    MEMBER(dbm_t, ptr_updateIncrement, void(uint32_t, int32_t));
    MEMBER(dbm_t, ptr_relaxUpClock, void(uint32_t));
    MEMBER(dbm_t, ptr_relaxDownClock, void(uint32_t));
    MEMBER(dbm_t, ptr_relaxAll, void());
    MEMBER(dbm_t, ptr_tightenUp, void());
    MEMBER(dbm_t, ptr_tightenDown, void());
    MEMBER(dbm_t, ptr_swapClocks, void(uint32_t, uint32_t));
    MEMBER(dbm_t, update, void(uint32_t, uint32_t, int32_t));
    MEMBER(dbm_t, up, dbm_t&());
    MEMBER(dbm_t, down, dbm_t&());
    MEMBER(dbm_t, upStop, dbm_t&(const uint32_t*));
    MEMBER(dbm_t, downStop, dbm_t&(const uint32_t*));
    MEMBER(dbm_t, freeClock, dbm_t&(uint32_t));
    MEMBER(dbm_t, freeUp, dbm_t&(uint32_t));
    MEMBER(dbm_t, freeDown, dbm_t&(uint32_t));
    MEMBER(dbm_t, freeAllUp, dbm_t&());
    MEMBER(dbm_t, freeAllDown, dbm_t&());
    MEMBER(dbm_t, updateValue, void(uint32_t, int32_t));
    MEMBER(dbm_t, updateClock, void(uint32_t, uint32_t));
    MEMBER(dbm_t, updateIncrement, void(uint32_t, int32_t));
    MEMBER(dbm_t, relaxUpClock, dbm_t&(uint32_t));
    MEMBER(dbm_t, relaxDownClock, dbm_t&(uint32_t));
    MEMBER(dbm_t, relaxAll, dbm_t&());
    MEMBER(dbm_t, tightenUp, dbm_t&());
    MEMBER(dbm_t, tightenDown, dbm_t&());
    MEMBER(dbm_t, swapClocks, void(uint32_t, uint32_t));
    // Integer and real points are separate overloads, each as a Valuation and as a raw array with
    // its dimension. All four need their own definition, and a template argument in the signature
    // counts as part of the match.
    MEMBER(dbm_t, contains, bool(const Valuation<int32_t>&) const);
    MEMBER(dbm_t, contains, bool(const int32_t*, uint32_t) const);
    MEMBER(dbm_t, contains, bool(const Valuation<double>&) const);
    MEMBER(dbm_t, contains, bool(const double*, uint32_t) const);
    MEMBER(dbm_t, intersects, bool(const dbm_t&) const);
    MEMBER(dbm_t, intersects, bool(const int32_t*, uint32_t) const);
    MEMBER(dbm_t, intersects, bool(const fed_t&) const);
    MEMBER(dbm_t, isSubtractionEmpty, bool(const fed_t&) const);
    MEMBER(dbm_t, hasZero, bool() const);
    MEMBER(dbm_t, isConstrainedBy, bool(uint32_t, uint32_t, encbound_t) const);
    MEMBER(dbm_t, getUpperMinimumCost, int32_t(int32_t) const);
    MEMBER(dbm_t, getMinDelay, 
           bool(const double*, uint32_t, double*, double*, bool*, const uint32_t*) const);
    MEMBER(dbm_t, getMaxDelay, 
           bool(const double*, uint32_t, double*, double*, bool*, const uint32_t*) const);
    MEMBER(dbm_t, getMaxBackDelay, bool(const double*, uint32_t, double*, double) const);
    // The return type takes part in the match as well. This one returns void while
    // ptr_getValuation, with the same parameters, returns bool, so swapping the two signatures
    // would not compile.
    MEMBER(dbm_t, getValuation, void(Valuation<double>&, bool*) const);
    MEMBER(dbm_t, ptr_getValuation, bool(Valuation<double>&, bool*) const);
    MEMBER(dbm_t, intersectionAxis, bool(uint32_t));
    MEMBER(dbm_t, driftWiden, dbm_t&());
    MEMBER(dbm_t, toString, std::string(const ClockAccessor&) const);
}

TEST(ApiLink, StorageRecordsAndAllocatorAreDefined) {
    STATIC(idbm_t, byteSize, size_t(uint32_t));
    MEMBER(idbm_t, getDimension, uint32_t() const);
    MEMBER(idbm_t, isInterned, bool() const);
    // The two getMatrix lines differ in the trailing const as well as in the result; they are two
    // symbols, and the const in the function type decides which one is named. The same holds for
    // minGraphBits.
    MEMBER(idbm_t, getMatrix, int32_t*());
    MEMBER(idbm_t, getMatrix, const int32_t*() const);
    MEMBER(idbm_t, minGraphBits, uint32_t*());
    MEMBER(idbm_t, minGraphBits, const uint32_t*() const);
    MEMBER(idbm_t, initHeader, void(uint32_t));
    MEMBER(idbm_t, hash, uint32_t() const);
    MEMBER(idbm_t, remove, void());
    MEMBER(idbm_t, unlink, void());
    // Not const, unlike dbm_t::getMinGraph above, so it cannot be called on a const idbm_t. Adding
    // const to this line alone would leave the cast without a match.
    MEMBER(idbm_t, getMinGraph, const uint32_t*(uint32_t*));
    MEMBER(idbm_t, copyMinGraphTo, void(idbm_t*) const);
    MEMBER(idbm_t, OK, bool() const);
    // Members of DBMTable and DBMAllocator are only named here, which needs no object, so nothing
    // in this test touches the library's table or its free records.
    MEMBER(DBMTable, find, idbm_t*(const int32_t*, uint32_t, uint32_t) const);
    MEMBER(DBMTable, link, void(idbm_t*, uint32_t));
    MEMBER(DBMTable, OK, bool() const);
    MEMBER(DBMAllocator, allocate, idbm_t*(uint32_t));
    MEMBER(DBMAllocator, deallocate, void(idbm_t*));
    MEMBER(DBMAllocator, cleanUp, void());
    MEMBER(DBMAllocator, freeCount, uint32_t(uint32_t) const);
    MEMBER(DBMAllocator, OK, bool() const);
}

TEST(ApiLink, FedTMembersAreDefined) {
    MEMBER(fed_t, operator=, fed_t&(const fed_t&));
    MEMBER(fed_t, operator=, fed_t&(const dbm_t&));
    MEMBER(fed_t, operator=, fed_t&(const int32_t*));
    MEMBER(fed_t, size, uint32_t() const);
    MEMBER(fed_t, getDimension, uint32_t() const);
    MEMBER(fed_t, isEmpty, bool() const);
    MEMBER(fed_t, setEmpty, void());
    MEMBER(fed_t, setDimension, void(uint32_t));
    MEMBER(fed_t, setInit, fed_t&());
    MEMBER(fed_t, setZero, fed_t&());
    MEMBER(fed_t, makeWritable, void());
    MEMBER(fed_t, isShared, bool() const);
    MEMBER(fed_t, ifed, ifed_t*() const);
    // Takes a bool, unlike the OK of dbm_t and of the storage classes above, so the argument type
    // has to appear in the signature.
    MEMBER(fed_t, OK, bool(bool) const);
    MEMBER(fed_t, append, void(fdbm_t*));
    // The fed_t forms of append, appendBegin and appendEnd, like unionWith below, take a non-const
    // reference: the call may change its argument, and a temporary cannot be passed. The operators
    // |= and += take theirs by const reference.
    MEMBER(fed_t, append, fed_t&(fed_t&));
    MEMBER(fed_t, appendBegin, fed_t&(fed_t&));
    MEMBER(fed_t, appendEnd, fed_t&(fed_t&));
    MEMBER(fed_t, intern, void());
    MEMBER(fed_t, removeThisDBM, bool(const dbm_t&));
    MEMBER(fed_t, hasEmpty, bool() const);
    MEMBER(fed_t, removeEmpty, void());
    // No capacity is passed to toArray or to write, so neither can check the room behind the
    // pointer it is given; that is up to the caller. read does take a count.
    MEMBER(fed_t, toArray, void(const int32_t**) const);
    MEMBER(fed_t, write, uint32_t(fdbm_t**));
    MEMBER(fed_t, read, void(fdbm_t**, uint32_t));
    MEMBER(fed_t, hash, uint32_t(uint32_t) const);
    MEMBER(fed_t, begin, fed_t::const_iterator() const);
    MEMBER(fed_t, end, fed_t::const_iterator() const);
    // Mutable iteration has its own names, so a range-based for loop, which looks up begin and
    // end, gets the const_iterator pair. beginMutable is non-const while endMutable is const, and
    // the lines must follow that difference to match.
    MEMBER(fed_t, beginMutable, fed_t::iterator());
    MEMBER(fed_t, endMutable, fed_t::iterator() const);
    MEMBER(fed_t, up, fed_t&());
    MEMBER(fed_t, upStop, fed_t&(const uint32_t*));
    MEMBER(fed_t, down, fed_t&());
    MEMBER(fed_t, downStop, fed_t&(const uint32_t*));
    MEMBER(fed_t, freeClock, fed_t&(uint32_t));
    MEMBER(fed_t, freeUp, fed_t&(uint32_t));
    MEMBER(fed_t, freeDown, fed_t&(uint32_t));
    MEMBER(fed_t, freeAllUp, fed_t&());
    MEMBER(fed_t, freeAllDown, fed_t&());
    MEMBER(fed_t, updateValue, void(uint32_t, int32_t));
    MEMBER(fed_t, updateClock, void(uint32_t, uint32_t));
    MEMBER(fed_t, updateIncrement, void(uint32_t, int32_t));
    MEMBER(fed_t, update, void(uint32_t, uint32_t, int32_t));
    MEMBER(fed_t, relaxUpClock, fed_t&(uint32_t));
    MEMBER(fed_t, relaxDownClock, fed_t&(uint32_t));
    MEMBER(fed_t, relaxAll, fed_t&());
    MEMBER(fed_t, tightenUp, fed_t&());
    MEMBER(fed_t, tightenDown, fed_t&());
    MEMBER(fed_t, swapClocks, void(uint32_t, uint32_t));
    MEMBER(fed_t, extrapolateMaxBounds, void(const int32_t*));
    MEMBER(fed_t, diagonalExtrapolateMaxBounds, void(const int32_t*));
    MEMBER(fed_t, extrapolateLUBounds, void(const int32_t*, const int32_t*));
    MEMBER(fed_t, diagonalExtrapolateLUBounds, void(const int32_t*, const int32_t*));
    MEMBER(fed_t, constrain, bool(uint32_t, uint32_t, encbound_t));
    MEMBER(fed_t, constrain, bool(uint32_t, int32_t));
    MEMBER(fed_t, constrain, bool(const constraint_t*, uint32_t));
    MEMBER(fed_t, constrain, bool(const uint32_t*, const constraint_t*, uint32_t));
    // The last two overloads of constrain pack the constraints and their number into one argument;
    // the pointer forms above pass the count separately.
    MEMBER(fed_t, constrain, bool(const uint32_t*, const pointer_t<constraint_t>&));
    MEMBER(fed_t, constrain, bool(const uint32_t*, const std::vector<constraint_t>&));
    MEMBER(fed_t, convexHull, fed_t&());
    MEMBER(fed_t, operator+=, fed_t&(const fed_t&));
    MEMBER(fed_t, operator+=, fed_t&(const dbm_t&));
    MEMBER(fed_t, operator+=, fed_t&(const int32_t*));
    MEMBER(fed_t, makeUnboundedFrom, dbm_t(const int32_t*) const);
    MEMBER(fed_t, driftWiden, fed_t&());
    MEMBER(fed_t, changeClocks, void(const uint32_t*, uint32_t));
    MEMBER(fed_t, resize, void(const uint32_t*, const uint32_t*, uint32_t, uint32_t*));
    MEMBER(fed_t, ptr_subtract, void(const int32_t*, uint32_t));
    MEMBER(fed_t, ptr_subtract, void(const dbm_t&));
    MEMBER(fed_t, operator-=, fed_t&(const int32_t*));
    MEMBER(fed_t, operator-=, fed_t&(const dbm_t&));
    MEMBER(fed_t, operator-=, fed_t&(const fed_t&));
    MEMBER(fed_t, subtractDown, fed_t&(const int32_t*));
    MEMBER(fed_t, subtractDown, fed_t&(const dbm_t&));
    MEMBER(fed_t, subtractDown, fed_t&(const fed_t&));
    STATIC(fed_t, subtract, fed_t(const dbm_t&, const int32_t*));
    STATIC(fed_t, subtract, fed_t(const dbm_t&, const dbm_t&));
    // The only static subtract that takes a dimension: both operands are raw matrices, so neither
    // can supply it. In the two forms above, the first operand is a dbm_t, which knows its own
    // dimension.
    STATIC(fed_t, subtract, fed_t(const int32_t*, const int32_t*, uint32_t));
    MEMBER(fed_t, canSkipSubtract, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, isSubtractionEmpty, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, isSubtractionEmpty, bool(const fed_t&) const);
    // A static overload that shares its name with two member functions. The overload set mixes
    // both kinds, and the target type chooses: a plain function pointer selects this one, a member
    // pointer one of the two above.
    STATIC(fed_t, isSubtractionEmpty, bool(const int32_t*, uint32_t, const fed_t&));
    MEMBER(fed_t, ptr_relation, relation_t(const int32_t*, uint32_t) const);
    MEMBER(fed_t, relation, relation_t(const int32_t*, uint32_t) const);
    MEMBER(fed_t, relation, relation_t(const dbm_t&) const);
    MEMBER(fed_t, relation, relation_t(const fed_t&) const);
    MEMBER(fed_t, exactRelation, relation_t(const int32_t*, uint32_t) const);
    MEMBER(fed_t, exactRelation, relation_t(const dbm_t&) const);
    MEMBER(fed_t, exactRelation, relation_t(const fed_t&) const);
    MEMBER(fed_t, le, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, isSupersetEq, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, operator<=, bool(const dbm_t&) const);
    MEMBER(fed_t, operator>=, bool(const dbm_t&) const);
    MEMBER(fed_t, intersects, bool(const fed_t&) const);
    MEMBER(fed_t, intersects, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, intersects, bool(const dbm_t&) const);
    MEMBER(fed_t, contains, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, contains, bool(const double*, uint32_t) const);
    MEMBER(fed_t, has, bool(const dbm_t&) const);
    MEMBER(fed_t, has, bool(const int32_t*, uint32_t) const);
    MEMBER(fed_t, hasSame, bool(const dbm_t&) const);
    MEMBER(fed_t, isUnbounded, bool() const);
    MEMBER(fed_t, hasZero, bool() const);
    MEMBER(fed_t, satisfies, bool(uint32_t, uint32_t, encbound_t) const);
    MEMBER(fed_t, isConstrainedBy, bool(uint32_t, uint32_t, encbound_t) const);
    MEMBER(fed_t, removeIncludedIn, void(const fed_t&));
    MEMBER(fed_t, expensiveReduce, fed_t&());
    MEMBER(fed_t, convexReduce, fed_t&());
    MEMBER(fed_t, expensiveConvexReduce, fed_t&());
    MEMBER(fed_t, partitionReduce, fed_t&());
    MEMBER(fed_t, toUpperBounds, fed_t() const);
    MEMBER(fed_t, toLowerBounds, fed_t() const);
    // Static, with a single bool and no result, so it acts on no particular fed_t.
    STATIC(fed_t, heuristicMergeReduce, void(bool));
    MEMBER(fed_t, splitExtrapolate, void(const constraint_t*, const constraint_t*, const int32_t*));
    MEMBER(fed_t, operator&=, fed_t&(const int32_t*));
    MEMBER(fed_t, operator&=, fed_t&(const dbm_t&));
    MEMBER(fed_t, operator&=, fed_t&(const fed_t&));
    MEMBER(fed_t, predt, fed_t&(const int32_t*, uint32_t, const int32_t*));
    MEMBER(fed_t, predt, fed_t&(const dbm_t&, const int32_t*));
    MEMBER(fed_t, predt, fed_t&(const fed_t&, const int32_t*));
    MEMBER(fed_t, isIncludedInPredt, bool(const fed_t&, const fed_t&) const);
    MEMBER(fed_t, getMinDelay, 
           bool(const double*, uint32_t, double*, double*, bool*, const uint32_t*) const);
    // The match sees types only. Several parameters here are double* or bool*, so exchanging two
    // of the same type in the declaration would still compile against this line; their order has
    // to be checked at the call sites.
    MEMBER(fed_t, getDelay,
           bool(const double*, uint32_t, double*, double*, double*, bool*, double*, bool*,
                const uint32_t*) const);
    MEMBER(fed_t, possibleBackDelay, double(const double*, uint32_t) const);
    MEMBER(fed_t, getMaxBackDelay, bool(const double*, uint32_t, double*, double) const);
    MEMBER(fed_t, getValuation, void(Valuation<double>&, bool*) const);
    MEMBER(fed_t, getUpperMinimumCost, int32_t(int32_t) const);
    MEMBER(fed_t, getMaxUpper, encbound_t(uint32_t) const);
    MEMBER(fed_t, getMaxLower, encbound_t(uint32_t) const);
    MEMBER(fed_t, maxOnZero, int32_t(uint32_t));
    MEMBER(fed_t, toString, std::string(const ClockAccessor&) const);
    // The second overload of removeIncludedIn, listed apart from the first. It takes a raw matrix
    // and returns bool, where the fed_t form returns void.
    MEMBER(fed_t, removeIncludedIn, bool(const int32_t*, uint32_t));
    MEMBER(fed_t, unionWith, fed_t&(fed_t&));
    MEMBER(fed_t, operator|=, fed_t&(const fed_t&));
    MEMBER(fed_t, operator|=, fed_t&(const dbm_t&));
    MEMBER(fed_t, operator|=, fed_t&(const int32_t*));
    MEMBER(fed_t, getBounded, fed_t() const);
    MEMBER(fed_t, getUnbounded, fed_t() const);
}

TEST(ApiLink, FedIteratorsAreDefined) {
    MEMBER(fed_t::const_iterator, operator*, const dbm_t&() const);
    MEMBER(fed_t::const_iterator, operator->, const dbm_t*() const);
    MEMBER(fed_t::const_iterator, operator(), const dbm_t&() const);
    // The empty parameter list selects the prefix form; a postfix increment would have the type
    // with an int parameter and would need a line of its own.
    MEMBER(fed_t::const_iterator, operator++, fed_t::const_iterator&());
    MEMBER(fed_t::const_iterator, null, bool() const);
    MEMBER(fed_t::const_iterator, hasNext, bool() const);
    MEMBER(fed_t::const_iterator, getNode, const fdbm_t*() const);
    MEMBER(fed_t::const_iterator, operator==, bool(const fed_t::const_iterator&) const);
    MEMBER(fed_t::const_iterator, operator!=, bool(const fed_t::const_iterator&) const);
    // Returns a mutable dbm_t& from a const function: constness of the iterator does not extend to
    // the DBM it points at. A const_iterator gives const dbm_t& instead.
    MEMBER(fed_t::iterator, operator*, dbm_t&() const);
    MEMBER(fed_t::iterator, operator->, dbm_t*() const);
    MEMBER(fed_t::iterator, operator(), dbm_t&() const);
    MEMBER(fed_t::iterator, operator++, fed_t::iterator&());
    MEMBER(fed_t::iterator, null, bool() const);
    MEMBER(fed_t::iterator, getNode, fdbm_t*() const);
    MEMBER(fed_t::iterator, remove, void());
    // extract gives the fdbm_t back to the caller, while remove returns nothing. The pointer it
    // returns has the type that insert accepts.
    MEMBER(fed_t::iterator, extract, fdbm_t*());
    MEMBER(fed_t::iterator, insert, void(fdbm_t*));
    MEMBER(fed_t::iterator, operator==, bool(const fed_t::iterator&) const);
    MEMBER(fed_t::iterator, operator!=, bool(const fed_t::iterator&) const);
}

TEST(ApiLink, FederationStorageIsDefined) {
    STATIC(fdbm_t, create, fdbm_t*(fdbm_t*));
    // Both create overloads take an fdbm_t* last; this one also takes the DBM. They are static, so
    // they are named through STATIC, while remove below works on an existing node and returns an
    // fdbm_t*.
    STATIC(fdbm_t, create, fdbm_t*(const dbm_t&, fdbm_t*));
    STATIC(fdbm_t, copy, fdbm_t*(const fdbm_t*, fdbm_t*));
    STATIC(fdbm_t, append, fdbm_t*(fdbm_t*, fdbm_t*));
    STATIC(fdbm_t, removeAll, void(fdbm_t*));
    MEMBER(fdbm_t, remove, fdbm_t*());
    MEMBER(fdbm_t, getDBM, const dbm_t&() const);
    MEMBER(fdbm_t, getDBM, dbm_t&());
    MEMBER(fdbm_t, getNext, fdbm_t*() const);
    MEMBER(dbmlist_t, isEmpty, bool() const);
    MEMBER(dbmlist_t, push, void(fdbm_t*));
    MEMBER(dbmlist_t, append, void(dbmlist_t&));
    MEMBER(dbmlist_t, appendEnd, void(dbmlist_t&));
    MEMBER(dbmlist_t, removeAll, void());
    MEMBER(dbmlist_t, removeIncluded, void(dbmlist_t&));
    MEMBER(dbmlist_t, intersection, dbmlist_t&(const int32_t*, uint32_t));
    MEMBER(dbmlist_t, intersection, dbmlist_t&(const dbm_t&, uint32_t));
    MEMBER(dbmlist_t, reduce, void(uint32_t));
    MEMBER(dbmlist_t, mergeReduce, void(uint32_t, uint32_t, int));
    MEMBER(dbmlist_t, OK, bool(uint32_t, bool) const);
    STATIC(ifed_t, create, ifed_t*(uint32_t, uint32_t, fdbm_t*));
    STATIC(ifed_t, create, ifed_t*(const dbm_t&));
    MEMBER(ifed_t, remove, void());
    MEMBER(ifed_t, incRef, void());
    MEMBER(ifed_t, decRef, void());
    MEMBER(ifed_t, isShared, bool() const);
    MEMBER(ifed_t, size, uint32_t() const);
    MEMBER(ifed_t, head, fdbm_t*() const);
    MEMBER(ifed_t, getDimension, uint32_t() const);
    MEMBER(ifed_t, hash, uint32_t(uint32_t) const);
    MEMBER(ifed_t, OK, bool() const);
}

TEST(ApiLink, ClockAccessorsAreDefined) {
    MEMBER(ClockAccessor, nameOfClock, std::string(uint32_t) const);
    MEMBER(IndexedClockAccessor, nameOfClock, std::string(uint32_t) const);
}

TEST(ApiLink, FreeFunctionsAndGlobalsAreDefined) {
    // This compiles only while the name has a single meaning, because T cannot be deduced from a
    // set of overloads. If an overload is added, the line needs a cast like those for the
    // operators below.
    KEEP(&dbm_new);
    KEEP(&dbm_delete);
    KEEP(&dbm::cleanUp);
    // The cast is needed since operator names usually have further overloads. The first operand is
    // taken by value and the second by const reference, so the caller's operands are not changed
    // by the operator itself.
    KEEP(static_cast<dbm_t (*)(dbm_t, const dbm_t&)>(&dbm::operator&));
    KEEP(static_cast<dbm_t (*)(dbm_t, const dbm_t&)>(&dbm::operator+));
    // STATIC also serves here, because it only needs hash::rehash to give a plain function
    // pointer. The two lines differ in the bucket type, and each requires its own definition.
    STATIC(hash, rehash, bool(hash::SingleBucket_t***, uint32_t*));
    STATIC(hash, rehash, bool(hash::DoubleBucket_t***, uint32_t*));
    KEEP(&dbm_table);
    KEEP(&dbm_allocator);
    KEEP(&fdbm_allocator);
    KEEP(&ifed_allocator);
    KEEP(&restricted_merge);
    // Taking the address requires a definition of ENDI and ENDF, even where a mere use of the
    // value could be folded into a constant and link without one.
    KEEP(&fed_t::const_iterator::ENDI);
    KEEP(&fed_t::iterator::ENDF);
}

// Constructors and destructors cannot have their addresses taken: make and
// drop one object of each kind. (DBMTable and DBMAllocator are made by the
// library's own globals.)
TEST(ApiLink, ConstructorsAndDestructorsAreDefined) {
    // Room for a matrix of dimension 3, which has 3 * 3 = 9 cells. dbm_init has to fill it before
    // the constructors below read it.
    int32_t m[9];
    dbm_init(m, 3);
    {
        // The objects of this block are destroyed at its closing brace, in reverse order of
        // declaration, so the destructors run inside the test body. This line covers the default,
        // the dimension and the matrix constructor.
        dbm_t empty1, empty3(3), d(m, 3);
        // Declarators are initialised from left to right, so copy is complete when moved takes
        // over its content. copy is not read after that.
        dbm_t copy(d), moved(std::move(copy));
        // Giving only a dimension yields an empty DBM as well: empty3 has dimension 3 but no zone
        // until one is set.
        EXPECT_TRUE(empty1.isEmpty() && empty3.isEmpty());
        // The zone must come through a copy followed by a move unchanged.
        EXPECT_EQ(moved, d);

        // Covers construction from nothing, a dimension, a dbm_t, a raw matrix and another fed_t.
        // The last three start from the same zone in m, which is why fd and fcopy must each hold
        // exactly one DBM.
        fed_t f1, f3(3), fd(d), fm(m, 3), fcopy(fm);
        EXPECT_EQ(fd.size(), 1u);
        EXPECT_EQ(fcopy.size(), 1u);
        EXPECT_TRUE(f1.isEmpty() && f3.isEmpty());

        // Goes through the copy constructor of the iterator, and the first DBM it reaches must
        // equal the d that fd was built from.
        fed_t::const_iterator it(fd.begin());
        EXPECT_EQ(*it, d);
        // Uses fm and not fd, so the iterator it, which is still alive, is not involved. fm holds
        // one DBM, hence the iterator must not be null at the start.
        fed_t::iterator mit = fm.beginMutable();
        EXPECT_FALSE(mit.null());

        // Made directly on the stack and not through fdbm_t::create, so it is released by its
        // destructor at the end of the block and must not be given to a list that would remove it.
        fdbm_t node;
        dbmlist_t list, list2(0, nullptr);
        ifed_t rec;
        EXPECT_TRUE(node.getDBM().isEmpty() && list.isEmpty() && list2.isEmpty());
        // A default record counts no DBMs, in line with the empty lists above.
        EXPECT_EQ(rec.size(), 0u);

        IndexedClockAccessor names;
        // The number in the name is the clock index itself, without an offset: clock 2 is "x2".
        EXPECT_EQ(names.nameOfClock(2), "x2");
    }
}

}  // namespace
