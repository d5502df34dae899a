#pragma once

class QTextDocument;

// Takes a document the view no longer shows apart in later turns of the event loop. Freeing
// a fully laid-out 10 MB document at once takes about 80 ms; here its text goes from the end
// a slice at a time, two milliseconds at most once a frame, and the small remainder is
// deleted last.
// The document keeps its parent meanwhile, so it still goes with its owner if that goes first.
void retireDocument(QTextDocument* document);
