// Fixture of tools/public_comments.py's rules, read by public_comments_test.py:
// a command named counted_* must count as commented, one named missing_* must
// not, and nothing else here is a command the count may report.
#pragma once

#include <functional>

// A comment right above.
void counted_alone();

// A run of three under one comment.
void counted_run3_a();
int counted_run3_b(int x,
                   int y);
void counted_run3_c();

// A run of four: the comment is the first one's only.
void counted_run4_a();
void missing_run4_b();
void missing_run4_c();
void missing_run4_d();

// A constant in the run counts toward the three.
inline constexpr int FIXTURE_LIMIT = 4;
void missing_after_constant_a();
void missing_after_constant_b();
void missing_after_constant_c();

void missing_after_blank();

// A commented neighbour above a comment line of its own does not lend it.
void counted_neighbour();
//
void missing_under_empty_comment();

// ---- Keyboard ---------------------------------------------------------------
void missing_under_banner();
void missing_under_banner_b();

// ==== Mouse ====
// A comment under a banner is the declaration's own.
void counted_under_banner_comment();

// Timers:
void missing_under_heading();

// Seams: the clock and the factory.
void missing_under_label_a();
void missing_under_label_b();

/* A block comment right above. */
void counted_block_comment();

// The struct's comment is not its members' nor the next declaration's.
struct Fixture {
    void missing_first_member();
    // Two members under one comment.
    int counted_member() const { return 1; }
    int counted_member_b() const { return 2; }

    Fixture() = default;
    ~Fixture();
    Fixture& operator=(const Fixture&) = delete;
    void disabled() = delete;
    std::function<bool(int)> hook;
    void (*callback)(void* context) = nullptr;

private:
    // Not public: not counted.
    void hidden();
    void hidden_b();

public:
    // Public again.
    void counted_public_again();
};
void missing_after_struct();

class FixtureClass {
    void hidden_by_default();

public:
    // A class's public part.
    virtual void counted_virtual() = 0;
    void missing_virtual_neighbour_a();
    void missing_virtual_neighbour_b();
    void missing_virtual_neighbour_c();
};

// A comment on a one-line struct is the struct's.
struct FixtureOneLine { void missing_on_struct_line(); };

// A definition with a body is a declaration too, in a run with the next.
inline int counted_inline(int x) {
    // A comment inside a body is no one's.
    return x + 1;
}
inline int counted_after_body(int x) { return x; }

inline int missing_after_bodies(int x) { return x; }
