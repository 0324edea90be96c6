// The substance note panel and the formula board of reactions found.
