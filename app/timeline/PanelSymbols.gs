// The remaining timeline symbols (sounder, backdrop, hints) and the panel and part symbols.
