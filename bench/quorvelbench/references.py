"""The builds the benchmark compares with, each the last commit before a change it measures."""

# The build whose listings are the truth: the last commit before the walk was optimised.
REFERENCE_COMMIT = "c65ded26684e46c0ab75b217720d296caf46dd40"
# The build the cold goals compare with: the last commit before directories were read ahead.
# REFERENCE_COMMIT stays the truth for the listings' bytes.
COLD_REFERENCE_COMMIT = "b5ef46d16eadbe296a6937ef66ab07273736f3c1"
# The build the Windows read-ahead is measured against: the last commit before it.
WINDOWS_SLOW_REFERENCE_COMMIT = "9b53e2166bdb3f22986f83973f21595280a5b7e0"
# The last commit before the page had its search field: its page is "today's".
PAGE_REFERENCE_COMMIT = "737370db290490a1dd5f2923364cac48c647b533"
