// The desktop dialogs' argument lists from the program's filter text.
#include "frame/dialog_arguments.h"

#include <gtest/gtest.h>

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fields between bars alternate name and patterns: semicolons become spaces, blanks around a
// pattern go, and *.* turns into *, so it also matches names without a dot. Shell characters such
// as $(x) pass through unchanged, and a closing bar adds no pair.
TEST(DialogArguments, FilterPairsTable) {
    struct Case {
        const char* filter;
        Pairs pairs;
    } cases[] = {
        {"", {}},
        {"Text|*.txt", {{"Text", "*.txt"}}},
        {"Text|*.txt;*.doc|All|*.*", {{"Text", "*.txt *.doc"}, {"All", "*"}}},
        {"Pics| *.png ; *.jpg |Odd", {{"Pics", "*.png *.jpg"}}},  // a name without patterns is dropped
        {"Empty||All|*", {{"All", "*"}}},
        {"$(x)|`rm`;a b|", {{"$(x)", "`rm` a b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_filter_pairs(c.filter), c.pairs) << c.filter;
}

TEST(DialogArguments, ZenityAndKdialogForms) {
    using Args = std::vector<std::string>;
    // The folder gains a closing slash, while the root in the next check stays a single one.
    EXPECT_EQ(zenity_file_arguments(true, "Text|*.txt|All|*.*", "/home/u/My Games"),
              (Args{"zenity", "--file-selection", "--filename=/home/u/My Games/", "--file-filter=Text | *.txt",
                    "--file-filter=All | *"}));
    EXPECT_EQ(zenity_file_arguments(false, "", "/"), (Args{"zenity", "--file-selection", "--save", "--filename=/"}));
    // All filters share one argument here, a line each, with patterns before the name, the reverse
    // of zenity's order.
    EXPECT_EQ(kdialog_file_arguments(true, "Text|*.txt;*.md|All|*.*", "/w"),
              (Args{"kdialog", "--getopenfilename", "/w/", "*.txt *.md|Text\n*|All"}));
    EXPECT_EQ(kdialog_file_arguments(false, "", ""), (Args{"kdialog", "--getsavefilename", "./"}));
}

TEST(DialogArguments, FiltersOfAnyLengthArePassedWhole) {
    const std::string patterns(5000, 'p');
    const auto args = zenity_file_arguments(true, "Long|" + patterns, "/");
    // An assert, because args[3] below would be out of bounds in a shorter list.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[3], "--file-filter=Long | " + patterns);
}
