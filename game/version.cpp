namespace sj {

// The version shown after the title.
const char* const kProgramVersion = " 2.01";

}  // namespace sj
