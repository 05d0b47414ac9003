// libKrvTessa.so: the simulated card's driver library. Its code is the
// mvx_simcard_driver module, linked in whole so that every export is kept;
// the handle lists are built when the library is loaded and every record is
// freed when it is unloaded (handles.cpp).
