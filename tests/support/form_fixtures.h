// PDF forms made in code for the tests and benchmarks.
#pragma once

#include <string>

namespace ferolin::test_support {

// A two-page form with every kind of field, in an /Annots order that differs from the reading
// order. Page 1, top to bottom:
//   1 "name"        text, /TU "Name laut Ausweis", required, "Name:" printed to its left
//   2 "gebdat"      text, no /TU, required, at most 10 letters, "Geburtsdatum:" printed to its left
//   3 "plz"         comb field of 5 cells, "Postleitzahl" printed above it
//   4 "bemerkung"   multi-line text, nothing printed beside it
//   5 "aktenzeichen" read-only text "AZ-17", /TU "Aktenzeichen"
//   6 "summe"       text computed by a script, /TU "Summe"
//   7 "zustimmung"  check box (on state "Ja"), /TU "Ich stimme zu", not checked
//   8 "zahlung"     radio group "Zahlungsart" of "Bar" (page 1) and "Karte" (page 2), none chosen
//   9 "land"        list of DE "Deutschland", AT "Österreich" and GR "Ελλάδα", /TU "Land"
//  10 "stadt"       editable combo box of "Berlin" and "Wien", /TU "Stadt", value "Berlin"
//  11 "pin"         password field, /TU "PIN"
// Page 2: the radio button "Karte", then "ort", text, "Ort:" printed to its left.
std::string test_form_pdf();

// A form whose fields exist only as XFA.
std::string xfa_only_form_pdf();

// `fields` text fields "feld<i>", 25 to a page, each with "Feld <i>:" printed to its left.
std::string large_form_pdf(int fields);

}  // namespace ferolin::test_support
