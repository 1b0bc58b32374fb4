// Reading a content stream's balance: what lets a drawing appended after it skip the render.
#include "ferolin/mupdf/content_balance.h"

#include <gtest/gtest.h>

namespace ferolin {
namespace {

TEST(ContentBalanceTest, ContentThatClosesAllItOpensIsSettled) {
    const char* settled[] = {
        "",
        "q 1 0 0 1 72 700 cm BT /F1 12 Tf 0 0 Td (Seite 1) Tj ET Q",
        // Parentheses nested or escaped, and a backslash at a string's end.
        "BT /F1 9 Tf (Klammer (innen) und \\) und \\\\) Tj [(A) -120 (B)] TJ 0 -12 Td (x) ' 1 2 (y) \" ET",
        "BT <48656C6C6F> Tj ET % a comment with ( and [ and q\n",
        "/Span << /ActualText (Q) /Lang (de) >> BDC BT (z) Tj ET EMC /Artifact BMC 0 0 m 10 10 l S EMC",
        "q q 0.5 g 0 0 10 10 re f Q [3 2] 0 d 1 w Q /GS1 gs /Im1 Do",
    };
    for (const char* content : settled) EXPECT_TRUE(closes_what_it_opens(content)) << content;
}

TEST(ContentBalanceTest, AnythingLeftOpenOrUnknownIsNotSettled) {
    const char* unsettled[] = {
        "Q",                                   // pops the state of what comes before
        "q 0.1 0 0 0.1 0 0 cm",                // a scale left in force
        "BT /F1 10 Tf",                        // a text object left open
        "ET",                                  // closes one that was never opened
        "BT BT ET ET",                         // nested text objects
        "BT (offen Tj ET",                     // a string that swallows the rest
        "BT (ends in an escape\\) Tj ET",      // ditto, its last parenthesis escaped
        "BT <414243 Tj ET",                    // a hex string without its end
        "[1 2 3",                              // an array left open
        "<< /A 1 ",                            // a dictionary left open
        "[1 q] 0 d",                           // an operator inside an array
        "1 2 ]",                               // closes an array that was never opened
        ">> q Q",                              // closes a dictionary that was never opened
        "/OC /Hidden BDC 0 0 m",               // optional content left open (may hide the rest)
        "EMC",                                 // ends marked content that was never opened
        "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI",  // inline image data is not read here
        "q { } Q",                             // PostScript braces have no place in content
        "q ) Q",                               // a stray closing parenthesis
        "endstream q Q",                       // a word that is no operator
    };
    for (const char* content : unsettled) EXPECT_FALSE(closes_what_it_opens(content)) << content;
}

}  // namespace
}  // namespace ferolin
