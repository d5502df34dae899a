#include "EntryArguments.h"

#include <gtest/gtest.h>

TEST(EntryArguments, ParsesFilesAndTheUpdateCheck) {
    struct Case {
        QStringList arguments;
        bool updateCheck;
        QStringList files;
    };
    const QList<Case> cases = {
        {{}, false, {}},
        {{"a.md"}, false, {"/work/dir/a.md"}},
        {{"./a.md", "../b.md", "/abs/c.md"}, false, {"/work/dir/a.md", "/work/b.md", "/abs/c.md"}},
        {{"a.md", "--update-check"}, true, {"/work/dir/a.md"}},
        {{"--update-check"}, true, {}},
        {{"--update-checks"}, false, {"/work/dir/--update-checks"}},
        {{"--", "-dash.md"}, false, {"/work/dir/-dash.md"}},
        {{"file:///tmp/x%20y.md"}, false, {"/tmp/x y.md"}},
        {{"http://example.com/a.md"}, false, {"/work/dir/http:/example.com/a.md"}},
    };
    for (const Case& c : cases) {
        const EntryArguments parsed = EntryArguments::parse(c.arguments, "/work/dir");
        EXPECT_EQ(parsed.updateCheck, c.updateCheck) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.files, c.files) << c.arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(EntryArguments::parse({"--version"}, "/w").version);
    const EntryArguments file = EntryArguments::parse({"--", "--version"}, "/w");
    EXPECT_FALSE(file.version);
    EXPECT_EQ(file.files, QStringList{"/w/--version"});
}
